#pragma once
#include <string>

#include <boost/serialization/export.hpp>

#include "Foundation/common/Counted.h"

namespace undo {

// An editing step that can be taken back. This base only carries its text; archives build it.
class BaseAction : public common::basic_counted {
 public:
  BaseAction() = default;
  explicit BaseAction(const std::wstring& text) : text_(text) {}
  ~BaseAction() override;

  virtual void Undo() {}
  const std::wstring& Text() const { return text_; }

  // Defined for the four archive kinds of common/Serialization.h.
  template <class Archive>
  void serialize(Archive& archive, const unsigned int version);

 private:
  std::wstring text_;
};

}  // namespace undo

BOOST_CLASS_EXPORT_KEY(undo::BaseAction)

#pragma once
// The class versions of the model records, for every source that reads or writes a model record:
// they must be the same wherever the archive library meets the classes. The archive forms themselves
// are defined in ModelArchive.cpp for the four archives of the data files.
#include <string>

#include <boost/serialization/version.hpp>

#include "Models/Model.h"

BOOST_CLASS_VERSION(models::Model, 3)
BOOST_CLASS_VERSION(models::Subset, 3)
BOOST_CLASS_VERSION(models::AnimationTrack, 2)
BOOST_CLASS_VERSION(models::Bone, 1)
BOOST_CLASS_VERSION(models::Frame, 1)
BOOST_CLASS_VERSION(models::Locator, 1)
BOOST_CLASS_VERSION(models::DamageZone, 1)

namespace models {

// The reading of one model file on this thread: what the records report while it lasts names the
// file.
class ModelReadScope {
 public:
  explicit ModelReadScope(const std::wstring& path);
  ~ModelReadScope();
  ModelReadScope(const ModelReadScope&) = delete;
  ModelReadScope& operator=(const ModelReadScope&) = delete;

 private:
  const std::wstring* outer_;
};

}  // namespace models

#include "Foundation/common/PointerLoad.h"

#include <string>

#include <boost/archive/archive_exception.hpp>

#include "Foundation/common/Counted.h"

namespace common {

namespace {

// Loads nest (an object's record holds more pointers and values), and run on the thread that reads.
thread_local int loadDepth = 0;

// An archive error of its own text, so that archive files report it with their name.
class DamagedPointer : public boost::archive::archive_exception {
 public:
  DamagedPointer(exception_code code, std::string text) : archive_exception(code), text_(std::move(text)) {}
  const char* what() const noexcept override { return text_.c_str(); }

 private:
  std::string text_;
};

}  // namespace

LoadNesting::LoadNesting(const char* what) {
  if (loadDepth >= MaxLoadDepth) {
    throw DamagedPointer(boost::archive::archive_exception::other_exception,
                         std::string(what) + " nested deeper than " + std::to_string(MaxLoadDepth) + " levels");
  }
  ++loadDepth;
}

LoadNesting::~LoadNesting() { --loadDepth; }

int LoadNesting::Depth() { return loadDepth; }

void RaisePointerConflict(const char* what) {
  throw DamagedPointer(boost::archive::archive_exception::pointer_conflict,
                       std::string("a pointer names ") + what);
}

LoadTracker::~LoadTracker() {
  // Objects freed here may hold others built by this archive: each hold goes once, in any order.
  for (basic_counted* object : held_) intrusive_ptr_release(object);
}

void LoadTracker::Built(basic_counted* object, const void* address) {
  held_.reserve(held_.size() + 1);
  objects_.emplace(address, Entry{object, true});
  intrusive_ptr_add_ref(object);
  held_.push_back(object);
  // The first object built while a read waits is that read's; objects its construction builds in
  // turn belong to reads of their own.
  if (innermost_ != nullptr && innermost_->waiting_) {
    innermost_->waiting_ = false;
    innermost_->built_ = object;
    innermost_->builtAddress_ = address;
  }
}

LoadTracker::Read::Read(LoadTracker* tracker)
    : tracker_(tracker), outer_(tracker != nullptr ? tracker->innermost_ : nullptr) {
  if (tracker_ != nullptr) tracker_->innermost_ = this;
}

LoadTracker::Read::~Read() {
  if (tracker_ == nullptr) return;
  tracker_->innermost_ = outer_;
  // The object's read has ended, well or not: later references may share it.
  if (builtAddress_ != nullptr) {
    auto found = tracker_->objects_.find(builtAddress_);
    if (found != tracker_->objects_.end()) found->second.loading = false;
  }
}

void LoadTracker::Read::Check(const void* address, PointerOwnership ownership) {
  if (address == builtAddress_) return;
  if (ownership == PointerOwnership::Owned) RaisePointerConflict("an object read before, for a holder that owns it");
  const auto found = tracker_->objects_.find(address);
  if (found == tracker_->objects_.end()) RaisePointerConflict("no object read by this file");
  if (found->second.loading) RaisePointerConflict("an object that holds it (a cycle)");
}

basic_counted* LoadTracker::Read::Known(const void* address) const {
  if (address == builtAddress_) return built_;
  const auto found = tracker_->objects_.find(address);
  return found != tracker_->objects_.end() ? found->second.object : nullptr;
}

}  // namespace common

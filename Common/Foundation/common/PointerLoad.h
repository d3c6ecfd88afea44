#pragma once
// The one way every holder loads a pointer from an archive file.
//
// The serialization library builds an object read through a pointer itself and trusts the file for
// the rest: a damaged or hostile file can name, in place of a new object, any object read before
// (the holder's own parent, making a cycle of counts that never ends; or an object of another class,
// which the holder would then own and delete), and an object whose record fails half way is left
// behind with nobody owning it. So:
//
// - Objects read through pointers are counted (common::basic_counted). Each object the library builds
//   is held by the archive's LoadTracker from its construction until the archive is gone: whatever a
//   failed read built is freed with the archive, and whatever a holder took lives on.
// - Holders read pointers with LoadPointer only. Owned: the pointer must name the object built by
//   this very read. Shared: it may also name an object read earlier, when that object's own read has
//   ended (not an ancestor still being read) and is of the holder's class. Anything else is refused as
//   a damaged file (boost::archive::archive_exception, pointer_conflict).
// - Reads of objects through pointers and of nested script values count one nesting depth; past
//   MaxLoadDepth levels the file is refused before the stack runs out.
//
// Our two input archives (common::binary_iarchive, common::xml_wiarchive) carry a tracker. The
// library's own archives carry none: loads through them get no checks.
#include <cstddef>
#include <map>
#include <type_traits>
#include <vector>

#include <boost/intrusive_ptr.hpp>
#include <boost/serialization/nvp.hpp>

namespace boost {
namespace serialization {
struct version_type;
template <class Archive, class T>
inline void load_construct_data(Archive& archive, T* object, const unsigned int version);
}  // namespace serialization
}  // namespace boost

namespace common {

class basic_counted;

// Objects through pointers and script values nested in one another.
constexpr int MaxLoadDepth = 100;

// Counts one level of nesting on this thread for as long as it lives; raises the damaged-file error
// `what` (an archive_exception) past MaxLoadDepth levels.
class LoadNesting {
 public:
  // `what` names the things nested ("script value"): the error reads "<what> nested deeper than N levels".
  explicit LoadNesting(const char* what = "objects");
  LoadNesting(const LoadNesting&) = delete;
  LoadNesting& operator=(const LoadNesting&) = delete;
  ~LoadNesting();
  static int Depth();
};

enum class PointerOwnership {
  Owned,   // the holder is the object's only owner: it must be new
  Shared,  // the object may be shared with holders read before
};

class LoadTracker {
 public:
  LoadTracker() = default;
  LoadTracker(const LoadTracker&) = delete;
  LoadTracker& operator=(const LoadTracker&) = delete;
  // Lets go of every object built: those no holder took are freed.
  ~LoadTracker();

  // Called by the construction hook for every counted object the library builds.
  void Built(basic_counted* object, const void* address);

  // One pointer read: opened before the library reads the pointer, checked once it returned.
  class Read {
   public:
    explicit Read(LoadTracker* tracker);
    Read(const Read&) = delete;
    Read& operator=(const Read&) = delete;
    ~Read();
    // Whether the object the library gave (its address as the library built it, and the object) may
    // go to the holder; raises the damaged-file error otherwise. Ends the read.
    void Check(const void* address, PointerOwnership ownership);
    // For the holder's class check of an object read before: the object at the address, or null.
    basic_counted* Known(const void* address) const;

   private:
    friend class LoadTracker;
    LoadTracker* tracker_;
    Read* outer_;
    basic_counted* built_ = nullptr;
    const void* builtAddress_ = nullptr;
    bool waiting_ = true;
    LoadNesting nesting_;
  };

 private:
  struct Entry {
    basic_counted* object;
    bool loading;
  };
  std::map<const void*, Entry> objects_;
  std::vector<basic_counted*> held_;
  Read* innermost_ = nullptr;
};

// Archives that check their pointer loads derive from this.
class TrackedArchive {
 public:
  LoadTracker& Tracker() { return tracker_; }

 private:
  LoadTracker tracker_;
};

template <class Archive>
LoadTracker* TrackerOf(Archive& archive) {
  if constexpr (std::is_base_of_v<TrackedArchive, Archive>) {
    return &static_cast<TrackedArchive&>(archive).Tracker();
  } else {
    (void)archive;
    return nullptr;
  }
}

[[noreturn]] void RaisePointerConflict(const char* what);

// Reads the pointer item `name` into the holder (see above). The holder changes only when the read
// and its checks succeeded.
template <class Archive, class T>
void LoadPointer(Archive& archive, const char* name, boost::intrusive_ptr<T>& holder,
                 PointerOwnership ownership = PointerOwnership::Shared) {
  static_assert(std::is_base_of_v<basic_counted, T>, "objects read through pointers are counted");
  LoadTracker* tracker = TrackerOf(archive);
  LoadTracker::Read read(tracker);
  T* raw = nullptr;
  archive >> boost::serialization::make_nvp(name, raw);
  if (raw != nullptr && tracker != nullptr) {
    read.Check(raw, ownership);
    // An object read before: its real class must be the holder's.
    if (basic_counted* known = read.Known(raw)) {
      if (dynamic_cast<T*>(known) != raw) RaisePointerConflict("an object of another class");
    }
  }
  holder.reset(raw);
}

// Chosen by argument-dependent lookup over the library's default for every counted class: the
// library passes its version type, which matches this overload exactly. Construction itself is
// left to the library's default or to the class's own overload.
template <class Archive, class T, class Version>
std::enable_if_t<std::is_base_of_v<basic_counted, T> && std::is_same_v<Version, boost::serialization::version_type>>
load_construct_data(Archive& archive, T* object, const Version& version) {
  using boost::serialization::load_construct_data;
  load_construct_data(archive, object, static_cast<unsigned int>(version));
  if (LoadTracker* tracker = TrackerOf(archive)) tracker->Built(object, object);
}

}  // namespace common

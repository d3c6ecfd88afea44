#pragma once
// Keeps a failed archive load from leaking the counted object it was building. The serialization
// library allocates and default-constructs an object read through a pointer, then reads its record;
// when that read throws, the object is lost: nothing owns it yet. A load that hands the object to a
// counted pointer opens a CountedLoadGuard; the construction hook below tells the innermost guard
// of the same archive which object it built, and the guard destroys it if the load does not
// complete.
#include <type_traits>

namespace boost {
namespace serialization {
struct version_type;
template <class Archive, class T>
inline void load_construct_data(Archive& archive, T* object, const unsigned int version);
}  // namespace serialization
}  // namespace boost

namespace common {

class basic_counted;

namespace detail {

class CountedLoadGuard {
 public:
  explicit CountedLoadGuard(const void* archive);
  CountedLoadGuard(const CountedLoadGuard&) = delete;
  CountedLoadGuard& operator=(const CountedLoadGuard&) = delete;
  // Without Complete(), destroys the object built under this guard unless someone else holds it.
  ~CountedLoadGuard();

  // The load succeeded and the caller holds its object: the guard lets go of its own hold.
  void Complete();

  // The innermost guard of the archive that is still waiting for its object, or null. Marks it as
  // no longer waiting: objects built while the first one is being constructed are not its own.
  static CountedLoadGuard* Claim(const void* archive);
  // The guard holds the object from its construction on, so that a holder read inside its record
  // and destroyed by a failed load cannot delete it under the guard's feet.
  void Built(basic_counted* object);

 private:
  const void* archive_;
  CountedLoadGuard* outer_;
  basic_counted* built_ = nullptr;
  bool waiting_ = true;
};

}  // namespace detail

// Chosen by argument-dependent lookup over the library's default for every counted class: the
// library passes its version type, which matches this overload exactly. Construction itself is
// left to the library's default or to the class's own overload.
template <class Archive, class T, class Version>
std::enable_if_t<std::is_base_of_v<basic_counted, T> && std::is_same_v<Version, boost::serialization::version_type>>
load_construct_data(Archive& archive, T* object, const Version& version) {
  detail::CountedLoadGuard* guard = detail::CountedLoadGuard::Claim(&archive);
  using boost::serialization::load_construct_data;
  load_construct_data(archive, object, static_cast<unsigned int>(version));
  if (guard != nullptr) guard->Built(object);
}

}  // namespace common

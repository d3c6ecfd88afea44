/*
 * Writes game objects to an archive and reads them back, keeping one object's failed set-up apart
 * from a damaged archive. Each object read goes through TrySetUp, which logs a throwing step and
 * turns it into false; the loader then releases the object's links, counts it and reads on. An
 * error of the archive itself undoes the set-up of all objects read so far and goes to the caller.
 * SetUpOrFail shares the logging for callers that must stop on a failure.
 */
#include "GameComponents/ObjectManager/ObjectContainer.h"

#include <exception>

#include "Foundation/common/Exception.h"
#include "Foundation/common/Format.h"
#include "Foundation/common/Log.h"
#include "Foundation/common/Progress.h"
#include "Foundation/common/Serialization.h"
#include "GameComponents/GameObjects/GameObjectExport.h"

using boost::serialization::make_nvp;

namespace managers {

namespace {

template <class Archive>
void SaveObjects(Archive& archive, const std::vector<objects::GameObjectPtr>& objects) {
  // A pass of its own: every object is prepared before the first is written, and a PreSave that
  // throws leaves the archive untouched. The list must hold no null pointer.
  for (const objects::GameObjectPtr& object : objects) object->PreSave();
  const auto count = static_cast<std::int32_t>(objects.size());
  archive << make_nvp("Count", count);
  for (const objects::GameObjectPtr& object : objects) archive << make_nvp("Object", object);
}

void LogInitError(const std::wstring& name, const std::wstring& detail) {
  debug::LogFormat(common::format(L"ObjectInitError: %s (%s)") % name % detail);
}

// An object left out lets go of what its set-up had already joined (its player, its group).
void ReleaseLoaded(objects::GameObject& object) {
  // Nothing may escape: this also runs while an archive error is being handled, where a second
  // exception would replace that error and leave the remaining objects linked.
  try {
    object.ReleaseLinks();
  } catch (...) {
    // What could not be let go of goes with the object.
  }
}

// The object's set-up after reading; false, with the log line, when it failed.
bool SetUpLoaded(objects::GameObject& object) {
  if (TrySetUp(object, [&object] { object.PostLoad(); })) return true;
  ReleaseLoaded(object);
  return false;
}

}  // namespace

namespace {

// The log line of a set-up step that threw.
void LogSetUpFailure(const objects::GameObject& object, const std::exception_ptr& thrown) {
  try {
    // Thrown again only to sort it by type. Handlers are tried from the top, so a general type
    // must stay below those derived from it; a std::bad_alloc ends as "unknown exception".
    std::rethrow_exception(thrown);
  } catch (const common::io_error& error) {
    LogInitError(object.Name, std::wstring(error.reason()) + L": " + error.path());
  } catch (const common::failure& error) {
    LogInitError(object.Name, error.message());
  } catch (const common::exception&) {
    LogInitError(object.Name, L"generic exception");
  } catch (...) {
    LogInitError(object.Name, L"unknown exception");
  }
}

}  // namespace

bool TrySetUp(objects::GameObject& object, const std::function<void()>& step) {
  try {
    step();
    return true;
  } catch (...) {
    // Only logs: what the step did before it threw stays done, and undoing it is the caller's
    // part.
    LogSetUpFailure(object, std::current_exception());
  }
  return false;
}

void SetUpOrFail(objects::GameObject& object, const std::function<void()>& step) {
  try {
    step();
  } catch (...) {
    LogSetUpFailure(object, std::current_exception());
    // The logging has finished with its own rethrow by now, so this passes on the original
    // exception with its type.
    throw;
  }
}

namespace {

template <class Archive>
void LoadObjects(Archive& archive, std::vector<objects::GameObjectPtr>& out, std::int32_t& errors) {
  std::int32_t count = 0;
  archive >> make_nvp("Count", count);
  out.clear();
  errors = 0;
  common::ProgressHolder& progress = common::ProgressHolder::Instance();
  progress.SetRange(0.0, static_cast<double>(count));
  progress.SetText(L"Loading objects");
  // Collected apart from the result, which stays empty if a later entry cannot be read.
  std::vector<objects::GameObjectPtr> objects;
  try {
    for (std::int32_t i = 0; i < count; ++i) {
      objects::GameObjectPtr object;
      archive >> make_nvp("Object", object);
      progress.SetPos(static_cast<double>(i + 1));
      // An empty entry is skipped without counting as an error. Of 5 entries with one empty and
      // one failing, 3 objects remain, errors is 1 and the progress still reaches 5.
      if (!object) continue;
      // The entry is already read in full, so a failed set-up costs this object only and the next
      // one can follow.
      if (SetUpLoaded(*object)) {
        objects.push_back(object);
      } else {
        ++errors;
      }
    }
  } catch (...) {
    // A damaged archive: what was set up so far leaves its players and groups again.
    for (const objects::GameObjectPtr& object : objects) ReleaseLoaded(*object);
    progress.SetPos(0.0);
    throw;
  }
  progress.SetPos(0.0);
  out = std::move(objects);
}

}  // namespace

template <class Archive>
void ObjectContainer::save(Archive& archive, unsigned /*version*/) const {
  SaveObjects(archive, Objects);
}

template <class Archive>
void ObjectContainer::load(Archive& archive, unsigned version) {
  common::CheckClassVersion(version, 0, "managers::ObjectContainer");
  LoadObjects(archive, Objects, Errors);
}

}  // namespace managers

// Saving is built for the two output archives and loading for the two input ones; a further
// archive type needs its own line here.
template void managers::ObjectContainer::save(boost::archive::xml_woarchive&, unsigned) const;
template void managers::ObjectContainer::save(boost::archive::binary_oarchive&, unsigned) const;
template void managers::ObjectContainer::load(common::xml_wiarchive&, unsigned);
template void managers::ObjectContainer::load(common::binary_iarchive&, unsigned);

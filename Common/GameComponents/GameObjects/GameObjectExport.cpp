// The archive code of the concrete object classes, registered under their export keys. The library
// links whole-archive, so these registrations stay although nothing refers to them.
#include "Foundation/common/Serialization.h"
#include "GameComponents/GameObjects/GameObject/GameObjectLeafArchive.h"
#include "GameComponents/GameObjects/GameObjectExport.h"
#include "GameComponents/GameObjects/StandingObject/WorldObjectArchive.h"

#define GAME_OBJECT_EXPORT_IMPLEMENT(Class) BOOST_CLASS_EXPORT_IMPLEMENT(objects::Class)
GAME_OBJECT_LEAF_CLASSES(GAME_OBJECT_EXPORT_IMPLEMENT)

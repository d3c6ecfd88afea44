#pragma once
// The export keys of the concrete object classes: a saved game writes every object through the base
// pointer, and the archive names its class by the key, the class's type name ("Tank", "House", ...).
//
// Every source that writes or reads game objects through a pointer includes this header: the keys must
// be known wherever the library meets the classes, or it finds a class without its key.
#include <boost/serialization/export.hpp>

#include "GameComponents/GameObjects/Airplane/Airfield.h"
#include "GameComponents/GameObjects/Airplane/Airplane.h"
#include "GameComponents/GameObjects/EffectObject/Detonation.h"
#include "GameComponents/GameObjects/EffectObject/Effect.h"
#include "GameComponents/GameObjects/Mine/Mine.h"
#include "GameComponents/GameObjects/ShellObject/Shell.h"
#include "GameComponents/GameObjects/ShellObject/Torpedo.h"
#include "GameComponents/GameObjects/Ship/Ship.h"
#include "GameComponents/GameObjects/Ship/Submarine.h"
#include "GameComponents/GameObjects/Soldier/Soldier.h"
#include "GameComponents/GameObjects/SpecialObject/Demolition.h"
#include "GameComponents/GameObjects/SpecialObject/Trench.h"
#include "GameComponents/GameObjects/StandingObject/Bridge.h"
#include "GameComponents/GameObjects/StandingObject/House.h"
#include "GameComponents/GameObjects/StandingObject/Ruine.h"
#include "GameComponents/GameObjects/StandingObject/Stand.h"
#include "GameComponents/GameObjects/StandingObject/Tree.h"
#include "GameComponents/GameObjects/Tracer/Tracer.h"
#include "GameComponents/GameObjects/Train/Train.h"
#include "GameComponents/GameObjects/Trigger/Trigger.h"
#include "GameComponents/GameObjects/Unit/Cannon.h"
#include "GameComponents/GameObjects/Unit/Tank.h"
#include "GameComponents/GameObjects/Unit/Vehicle.h"

// The 23 classes, each under its type name: X(Class) for every one.
#define GAME_OBJECT_LEAF_CLASSES(X)                                                                     \
  X(Airfield) X(Airplane) X(Bridge) X(Cannon) X(Demolition) X(Detonation) X(Effect) X(House) X(Mine) \
  X(Ruine) X(Shell) X(Ship) X(Soldier) X(Stand) X(Submarine) X(Tank) X(Torpedo) X(Tracer) X(Train)    \
  X(Tree) X(Trench) X(Trigger) X(Vehicle)

#define GAME_OBJECT_EXPORT_KEY(Class) BOOST_CLASS_EXPORT_KEY2(objects::Class, #Class)
GAME_OBJECT_LEAF_CLASSES(GAME_OBJECT_EXPORT_KEY)
#undef GAME_OBJECT_EXPORT_KEY

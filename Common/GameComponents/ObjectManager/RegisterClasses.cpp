/*
 * Connects the type names of game objects to functions that build them, so the object manager can
 * create an object of a class known only by its name. RegisterClasses runs through the concrete
 * classes once; for each, RegisterLeaf passes T::TypeName and the matching instance of CreateLeaf
 * to RegisterCreator. The manager thus needs just one function signature for all of them.
 */
#include "GameComponents/ObjectManager/ObjectManager.h"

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

namespace managers {

namespace {

// Every registered class must offer a constructor taking the description name, id and placement in
// this order. The new object is put into a counted pointer at once, so the caller receives it
// already owned.
template <class T>
objects::GameObjectPtr CreateLeaf(const std::wstring& descName, std::int32_t id,
                                  const objects::Transformation& placement) {
  return objects::GameObjectPtr(new T(descName, id, placement));
}

// Taking the address of CreateLeaf<T> makes the compiler generate one plain function per class,
// with no state of its own.
template <class T>
void RegisterLeaf(ObjectManager& manager) {
  manager.RegisterCreator(T::TypeName, &CreateLeaf<T>);
}

}  // namespace

// The classes in the order of their leaf ids.
void ObjectManager::RegisterClasses() {
  // A new class needs its header above and a line here at the place its leaf id demands; without
  // the line the manager gets no creator for its type name.
  RegisterLeaf<objects::Airfield>(*this);
  RegisterLeaf<objects::Airplane>(*this);
  RegisterLeaf<objects::Bridge>(*this);
  RegisterLeaf<objects::Cannon>(*this);
  RegisterLeaf<objects::Demolition>(*this);
  RegisterLeaf<objects::Detonation>(*this);
  RegisterLeaf<objects::Effect>(*this);
  RegisterLeaf<objects::House>(*this);
  RegisterLeaf<objects::Mine>(*this);
  RegisterLeaf<objects::Ruine>(*this);
  RegisterLeaf<objects::Shell>(*this);
  RegisterLeaf<objects::Ship>(*this);
  RegisterLeaf<objects::Soldier>(*this);
  RegisterLeaf<objects::Stand>(*this);
  RegisterLeaf<objects::Submarine>(*this);
  RegisterLeaf<objects::Tank>(*this);
  RegisterLeaf<objects::Torpedo>(*this);
  RegisterLeaf<objects::Tracer>(*this);
  RegisterLeaf<objects::Train>(*this);
  RegisterLeaf<objects::Tree>(*this);
  RegisterLeaf<objects::Trench>(*this);
  RegisterLeaf<objects::Trigger>(*this);
  RegisterLeaf<objects::Vehicle>(*this);
}

}  // namespace managers

#pragma once
// The object that stands for a missing one wherever an object pointer must not be empty (a lookup by
// an id nobody has, for instance). It has id 0 and kind 7, is never on the map and answers every state
// query with its one default state; each use of an operation meant for real objects leaves a line in
// the log, so stray uses can be found.
#include "GameComponents/GameObjects/GameObject/GameObject.h"

namespace objects {

class NullGameObject : public GameObject {
 public:
  explicit NullGameObject(const PlayerPtr& owner);

  const std::wstring& GetObjectTypeName() const override;
  int GetLeafId() const override;
  void ApplyChanges() override;
  void Live(int tick) override;
  void Render() override;
  void RenderShadow() override;
  void CorrectPlacement() override;
  bool FixPlacement() override;
  const GameObjectState& CurrentState() const override;
  const GameObjectState& NextState() const override;
  GameObjectState& NextStateRef() override;
  void RenderEditor() override;
  GameObjectState& CurrentStateRef() override;
  void DoUpdateAnimation(float factor) override;

 private:
  GameObjectState state_;
};

}  // namespace objects

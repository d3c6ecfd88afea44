/*
 * Archives the cannon descriptor as its unit part plus the death animation, and looks up the march
 * and battle animations when a model is bound. Those two ids are not archived, so a loaded cannon
 * has -1 in both until BindModel runs.
 */
#include "Descs/objects/CannonDesc.h"

#include "Descs/descs/DescArchive.h"
#include "Descs/descs/DescRegistry.h"
#include "Descs/objects/ArchiveFields.h"

namespace objects {
namespace {

// A crew place of the first cannon files; the crew now comes from the unit part.
struct GunManDescriptor {
  int Locator = -1;
  std::wstring DescName;
  int Type = 0;
  template <class Archive>
  void serialize(Archive& ar, unsigned) {
    ar& boost::serialization::make_nvp("Locator", Locator);
    ar& boost::serialization::make_nvp("DescName", DescName);
    ar& boost::serialization::make_nvp("Type", Type);
  }
};

}  // namespace

const std::wstring& CannonDesc::GetClassName() const {
  static const std::wstring name = L"Cannon";
  return name;
}

void CannonDesc::BindModel(const common::ModelInfoPtr& boundModel) {
  UnitDesc::BindModel(boundModel);
  // The ids belong to this model, so binding another one must look them up again.
  MarchToBattleAnimation = boundModel->GetAnimationId(L"march_to_battle");
  BattleToMarchAnimation = boundModel->GetAnimationId(L"battle_to_march");
}

template <class Archive>
void CannonDesc::serialize(Archive& ar, unsigned version) {
  descs::CheckClassVersion<CannonDesc>(ar, version, "CannonDesc");
  using boost::serialization::make_nvp;
  ar& make_nvp("BaseType", boost::serialization::base_object<UnitDesc>(*this));
  // The old crew list lies between the unit part and DeadAnimation, so it has to be consumed
  // before the animation can be read.
  if (version == 0) DroppedField<std::vector<GunManDescriptor>>(ar, "GunCrew");
  ar& make_nvp("DeadAnimation", DeadAnimation);
}

}  // namespace objects

DESCS_REGISTER_DESC(objects::CannonDesc, L"Cannon", "CannonDesc")

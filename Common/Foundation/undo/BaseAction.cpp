/*
 * Holds the archive code of the undo step's base class, which stores its text under the name
 * Action after checking the class version.
 */
#include "Foundation/undo/BaseAction.h"

#include "Foundation/common/Serialization.h"

namespace undo {

BaseAction::~BaseAction() = default;

template <class Archive>
void BaseAction::serialize(Archive& archive, const unsigned int version) {
  common::CheckClassVersion(version, boost::serialization::version<BaseAction>::value, "undo::BaseAction");
  archive& boost::serialization::make_nvp("Action", text_);
}

// The template body is visible only here, so an archive type without an instantiation in this list
// fails to link.
template void BaseAction::serialize(boost::archive::xml_woarchive&, const unsigned int);
template void BaseAction::serialize(common::xml_wiarchive&, const unsigned int);
template void BaseAction::serialize(boost::archive::binary_oarchive&, const unsigned int);
template void BaseAction::serialize(common::binary_iarchive&, const unsigned int);

}  // namespace undo

BOOST_CLASS_EXPORT_IMPLEMENT(undo::BaseAction)

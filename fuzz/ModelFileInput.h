#pragma once
// One input of the model-file target, also replayed by the model tests: the bytes read as a model file
// (XML when they start with '<', else binary) through the model loader, checks included, and, when
// they load, written back and attached to an instance that is animated once.
#include <exception>
#include <sstream>
#include <string>

#include "Foundation/common/Serialization.h"
#include "Models/ModelInstance.h"
#include "Models/ModelSerial.h"

namespace fuzz {

template <class File>
models::ModelPtr ReadModelBytes(const std::string& data, const std::wstring& path) {
  std::stringbuf bytes(data);
  File file(bytes, path);
  models::ModelPtr model(new models::Model);
  models::LoadModelArchive(*model, path, file);
  return model;
}

inline void ReadModelFile(const std::string& data) {
  try {
    const bool xml = !data.empty() && data[0] == '<';
    const models::ModelPtr model = xml ? ReadModelBytes<common::XmlIArchiveFile>(data, L"Models/fuzz.xmdl")
                                       : ReadModelBytes<common::BinaryIArchiveFile>(data, L"Models/fuzz.mdl");
    std::stringbuf out;
    common::BinaryOArchiveFile file(out, L"fuzz.mdl");
    models::SaveModelArchive(*model, file);
    file.Close();
    objects::ModelInstance instance;
    instance.SetModel(model, 0);
    for (int group = 0; group < static_cast<int>(model->Groups.size()); ++group) instance.SetGroupVisible(group, false);
    instance.RotateFrame(0, math::AxisY, 1.0f);
    instance.UpdateFrames();
    for (int locator = 0; locator < static_cast<int>(model->Locators.size()); ++locator) {
      math::vec3 at;
      instance.GetLocatorPosition(at, locator);
    }
  } catch (const std::exception&) {
  }
}

}  // namespace fuzz

// The helper of tools/sweep.sh, which runs every numeric field of the descriptors and of the
// game-folder records through the program. Its commands, on a copy of the sample data tree:
//
//   sweeptool extend TREE        descriptors of every class the tree lacks, in Media/Descs/Sweep/,
//                                each from the program's own class with the shared part of a sample
//                                descriptor of its kind, and the mission script's lines that place
//                                one object of each
//   sweeptool game-xml TREE      the mission's record Game.dat as the XML file Game.xml beside it
//   sweeptool game-binary TREE   Game.xml back into Game.dat
//
// The record and the descriptors are read and written with the program's own readers and writers.
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include <boost/archive/binary_oarchive.hpp>

#include "Descs/descs/DescCache.h"
#include "Descs/descs/DescRegistry.h"
#include "Descs/objects/GameObjectDesc.h"
#include "Descs/objects/ShellObjectDesc.h"
#include "Descs/objects/StandingObjectDesc.h"
#include "Descs/objects/UnitDesc.h"
#include "Foundation/common/BinaryIArchive.h"
#include "Foundation/common/Serialization.h"
#include "Foundation/poly/PolyContextVFS.h"
#include "Game/Session/Game.h"
#include "Game/Session/GameFolders.h"

namespace {

const wchar_t* const Mission = L"Games/Sample/";

// The part a class shares with a sample descriptor, copied through the part's own archive form.
template <class Part>
void CopyPart(const descs::BasicDesc& from, descs::BasicDesc& to) {
  std::stringbuf bytes;
  {
    boost::archive::binary_oarchive out(bytes);
    out << static_cast<const Part&>(dynamic_cast<const Part&>(from));
  }
  common::binary_iarchive in(bytes);
  in >> static_cast<Part&>(dynamic_cast<Part&>(to));
}

// Which sample descriptor lends a class its shared part, and where its object stands: x along the
// front between the two lines, on the lake for what floats.
struct Kind {
  const wchar_t* sample;
  void (*copy)(const descs::BasicDesc&, descs::BasicDesc&);
  bool floats;
};

Kind KindOf(const descs::BasicDesc& made) {
  if (dynamic_cast<const objects::UnitDesc*>(&made) != nullptr) {
    const bool floats = made.GetClassName() == L"Ship" || made.GetClassName() == L"Submarine";
    return {L"Units/light_tank.dsc", &CopyPart<objects::UnitDesc>, floats};
  }
  if (dynamic_cast<const objects::ShellObjectDesc*>(&made) != nullptr) {
    return {L"Shells/shell.dsc", &CopyPart<objects::ShellObjectDesc>, false};
  }
  if (dynamic_cast<const objects::StandingObjectDesc*>(&made) != nullptr) {
    return {L"World/farmhouse.dsc", &CopyPart<objects::StandingObjectDesc>, false};
  }
  if (dynamic_cast<const objects::GameObjectDesc*>(&made) != nullptr) {
    return {L"World/farmhouse.dsc", &CopyPart<objects::GameObjectDesc>, false};
  }
  return {nullptr, nullptr, false};
}

void Mount(const std::string& tree) {
  const std::wstring base(tree.begin(), tree.end());
  InitFileSystem(poly::BuiltInMounts(), base + L"/");
  descs::DescCache::Instance().Initialize(true);
}

int Extend(const std::string& tree) {
  Mount(tree);
  descs::DescCache& cache = descs::DescCache::Instance();
  const poly::PolyContext folder = poly::PolyContext().GetSubContext(L"Descs/Sweep", true);
  std::wostringstream script;
  script << L"\n-- Placed by the field sweep (tools/sweep.sh): one object of every descriptor class the sample\n"
         << L"-- lacks, along the front and on the lake.\n"
         << L"local sweepStart = Initialize\n"
         << L"function Initialize()\n"
         << L"  sweepStart()\n"
         << L"  local placed = 0\n";
  int column = 0;
  for (const descs::DescClassInfo& info : descs::RegisteredDescClasses()) {
    const descs::BasicDescPtr made = info.factory();
    const Kind kind = KindOf(*made);
    if (kind.sample != nullptr) kind.copy(*cache.GetDesc(kind.sample), *made);
    const std::wstring name = info.className + L".dsc";
    descs::SaveDescXml(*made, name, folder);
    if (kind.sample == nullptr) continue;
    const int x = kind.floats ? 0 : -90 + 15 * column++;
    const int z = kind.floats ? 0 : -120;
    script << L"  if CreateObject(\"Sweep/" << name << L"\", GetTerrainPoint(" << x << L", 0, " << z
           << L")) ~= nil then placed = placed + 1 end\n";
  }
  script << L"  log(\"Sweep: \" .. placed .. \" objects placed\")\n"
         << L"end\n";
  const std::wstring text = script.str();
  std::ofstream(tree + "/Media/Games/Sample/Script.lua", std::ios::app) << std::string(text.begin(), text.end());
  return 0;
}

int GameRecord(const std::string& tree, bool toXml) {
  Mount(tree);
  const poly::PolyContext folder = poly::PolyContext().GetSubContext(Mission);
  Game& game = Game::Instance();
  if (toXml) {
    {
      common::BinaryIArchiveFile file(L"Game.dat", folder);
      common::LoadItem(file, "Game", game);
    }
    common::SaveArchive<common::XmlOArchiveFile>(game, "Game", L"Game.xml", folder);
  } else {
    common::LoadArchive<common::XmlIArchiveFile>(game, "Game", L"Game.xml", folder);
    common::SaveArchive<common::BinaryOArchiveFile>(game, "Game", L"Game.dat", folder);
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> arguments(argv + 1, argv + argc);
  try {
    if (arguments.size() == 2 && arguments[0] == "extend") return Extend(arguments[1]);
    if (arguments.size() == 2 && arguments[0] == "game-xml") return GameRecord(arguments[1], true);
    if (arguments.size() == 2 && arguments[0] == "game-binary") return GameRecord(arguments[1], false);
  } catch (const std::exception& e) {
    std::cerr << "sweeptool: " << e.what() << "\n";
    return 1;
  }
  std::cerr << "usage: sweeptool extend|game-xml|game-binary TREE\n";
  return 2;
}

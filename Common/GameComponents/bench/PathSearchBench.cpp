// The cost of the grid's A* search per expanded node, against a plain textbook A* on the same grids
// with the same metric: a binary heap of (F, index) with decrease-key, G, parent and state in flat
// arrays (cleared by a search stamp, not refilled), the same neighbour order, no limits, the cells'
// ground read through a table of cell pointers. Ours runs with its budget and counter set out of
// reach. The counter per_node is the time per expanded node.
//
// Two metrics: the octile one (steps of 10 and 14 between passable cells, the octile distance as
// the estimate), whose arithmetic is small beside the search's own work, so that the two searches
// show (target: ours at most 0.7 times the textbook's time a node on the maze and the open field);
// and one of the shape of the game's unit metric (terrain speeds, passability, weighted estimate,
// a division and a square root a step). Grids: 512 x 512 open field corner to corner, a 512 x 512
// maze, 256 x 256 and 1024 x 1024 with 30 % random walls; and one search under the game's
// 350-expansion limit.
//
// The unit's own metric (a tank whose descriptor gives the same terrain speeds and wall limit) runs
// as the game runs it, read once per search, on the 256 x 256 grid, alone and with friendly units
// near its path.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "Descs/objects/UnitDesc.h"
#include "GameComponents/GameMap/GameMap.h"
#include "GameComponents/GameMap/GridMap.h"
#include "GameComponents/GameObjects/Unit/Unit.h"
#include "GameComponents/GameObjects/Unit/UnitPathMetric.h"
#include "support/GridFixtures.h"
#include "support/Simulation.h"

namespace {

using map::Cell;
using map::GridMap;

constexpr std::int32_t CellSide = 4;
constexpr std::int32_t Unlimited = std::numeric_limits<std::int32_t>::max();

// The metric of the shape of the game's unit metric, on a cell's ground and centre.
struct GameShaped {
  static float Speed(std::int8_t terrain) { return terrain == 2 ? 3.0f : 5.0f; }

  static bool CanStep(const map::CellGround&, const map::CellGround& to) { return to.Passability < 100; }

  static std::int32_t StepCost(const map::CellGround& from, std::int32_t fromX, std::int32_t fromY, const map::CellGround& to,
                               std::int32_t toX, std::int32_t toY) {
    const float diagonal = fromX != toX && fromY != toY ? 1.4f : 1.0f;
    const float cost = static_cast<float>(to.Passability) * 10.0f +
                       (diagonal * CellSide / (Speed(to.TerrainType) + Speed(from.TerrainType))) * 100.0f;
    return static_cast<std::int32_t>(cost + 0.5f);
  }

  static std::int32_t Estimate(const map::CellGround& cell, std::int32_t x, std::int32_t y, const map::CellGround& goal,
                               std::int32_t goalX, std::int32_t goalY) {
    const float dx = static_cast<float>(goalX - x);
    const float dy = static_cast<float>(goalY - y);
    const float d = std::sqrt(dx * dx + dy * dy);
    const float h = ((d * CellSide / (Speed(goal.TerrainType) + Speed(cell.TerrainType))) * 100.0f +
                     static_cast<float>(goal.Passability)) * 1.3f;
    return static_cast<std::int32_t>(h + 0.5f);
  }
};

// The octile metric: 10 a straight step, 14 a diagonal one, walls refused.
struct Octile {
  static bool CanStep(const map::CellGround&, const map::CellGround& to) { return to.Passability < 100; }

  static std::int32_t StepCost(const map::CellGround&, std::int32_t fromX, std::int32_t fromY, const map::CellGround&, std::int32_t toX,
                               std::int32_t toY) {
    return fromX != toX && fromY != toY ? 14 : 10;
  }

  static std::int32_t Estimate(const map::CellGround&, std::int32_t x, std::int32_t y, const map::CellGround&, std::int32_t goalX,
                               std::int32_t goalY) {
    const std::int32_t dx = std::abs(goalX - x) / CellSide;
    const std::int32_t dy = std::abs(goalY - y) / CellSide;
    return 10 * std::max(dx, dy) + 4 * std::min(dx, dy);
  }
};

// Our search's strategy over a metric, by place: the ground of the place and its centre.
template <class Metric>
struct Strategy {
  Strategy(std::int32_t budget, std::int32_t counter) : BudgetLeft(budget), Counter(&count), count(counter) {}

  std::int32_t Estimate(const map::astar::Place& cell, const map::astar::Place& goal) const {
    return Metric::Estimate(*cell.Ground, cell.X, cell.Y, *goal.Ground, goal.X, goal.Y);
  }
  std::int32_t StepCost(const map::astar::Place& from, const map::astar::Place& to) const {
    return Metric::StepCost(*from.Ground, from.X, from.Y, *to.Ground, to.X, to.Y);
  }
  bool CanStep(const GridMap::Step& step) const { return Metric::CanStep(*step.From.Ground, *step.To.Ground); }

  std::int32_t BudgetLeft;
  std::int32_t* Counter;
  std::int32_t count;
};

// ---- Grids --------------------------------------------------------------------------------------

// The same small generator the game uses, so the walls are the same on every machine.
class Lcg {
 public:
  explicit Lcg(std::uint32_t seed) : seed_(seed) {}
  std::uint32_t Next() {
    seed_ = seed_ * 214013u + 2531011u;
    return (seed_ >> 16) & 0x7fffu;
  }

 private:
  std::uint32_t seed_;
};

struct Scene {
  std::int32_t side = 0;
  std::vector<std::uint8_t> walls;  // row-major
  std::int32_t fromColumn = 0, fromRow = 0, toColumn = 0, toRow = 0;
};

Scene OpenField(std::int32_t side) {
  Scene scene;
  scene.side = side;
  scene.walls.assign(static_cast<std::size_t>(side) * side, 0);
  scene.toColumn = scene.toRow = side - 1;
  return scene;
}

Scene RandomWalls(std::int32_t side, std::uint32_t seed) {
  Scene scene = OpenField(side);
  Lcg random(seed);
  for (std::uint8_t& wall : scene.walls) wall = random.Next() % 100 < 30 ? 1 : 0;
  // The corners open, so that both ends lie in the one large open region.
  for (std::int32_t r = 0; r < 3; ++r) {
    for (std::int32_t c = 0; c < 3; ++c) {
      scene.walls[static_cast<std::size_t>(r) * side + c] = 0;
      scene.walls[static_cast<std::size_t>(side - 1 - r) * side + (side - 1 - c)] = 0;
    }
  }
  return scene;
}

// A perfect maze carved by a depth-first walk over the odd cells: one long winding way.
Scene Maze(std::int32_t side) {
  Scene scene;
  scene.side = side;
  scene.walls.assign(static_cast<std::size_t>(side) * side, 1);
  const auto at = [&](std::int32_t c, std::int32_t r) -> std::uint8_t& {
    return scene.walls[static_cast<std::size_t>(r) * side + c];
  };
  Lcg random(7);
  std::vector<std::pair<std::int32_t, std::int32_t>> stack{{1, 1}};
  at(1, 1) = 0;
  const std::int32_t steps[4][2] = {{2, 0}, {-2, 0}, {0, 2}, {0, -2}};
  while (!stack.empty()) {
    const auto [c, r] = stack.back();
    std::int32_t options[4];
    int count = 0;
    for (int i = 0; i < 4; ++i) {
      const std::int32_t nc = c + steps[i][0];
      const std::int32_t nr = r + steps[i][1];
      if (nc > 0 && nr > 0 && nc < side - 1 && nr < side - 1 && at(nc, nr)) options[count++] = i;
    }
    if (count == 0) {
      stack.pop_back();
      continue;
    }
    const int i = options[random.Next() % static_cast<std::uint32_t>(count)];
    at(c + steps[i][0] / 2, r + steps[i][1] / 2) = 0;
    at(c + steps[i][0], r + steps[i][1]) = 0;
    stack.emplace_back(c + steps[i][0], r + steps[i][1]);
  }
  scene.fromColumn = scene.fromRow = 1;
  scene.toColumn = scene.toRow = side % 2 == 1 ? side - 2 : side - 3;
  return scene;
}

struct World {
  Scene scene;
  GridMap grid;
  std::vector<Cell*> cells;  // row-major, for the textbook search
};

World& GetWorld(const std::string& name) {
  static std::map<std::string, std::unique_ptr<World>> worlds;
  std::unique_ptr<World>& world = worlds[name];
  if (world) return *world;
  world = std::make_unique<World>();
  if (name == "open512") world->scene = OpenField(512);
  if (name == "maze512") world->scene = Maze(512);
  if (name == "random256") world->scene = RandomWalls(256, 1);
  if (name == "random1024") world->scene = RandomWalls(1024, 2);
  const Scene& scene = world->scene;
  const std::int32_t patchSize = 64;
  map::testing::BuildGrid(world->grid, scene.side / patchSize, patchSize, CellSide,
                          [&](std::int32_t column, std::int32_t row, Cell& cell) {
                            const bool wall = scene.walls[static_cast<std::size_t>(row) * scene.side + column] != 0;
                            cell.Passability = wall ? 100 : static_cast<std::int8_t>((column * 7 + row * 3) % 5);
                            cell.TerrainType = static_cast<std::int8_t>(1 + (column / 16 + row / 16) % 2);
                          });
  world->grid.ResetSearchBudget();
  world->cells.resize(static_cast<std::size_t>(scene.side) * scene.side);
  for (std::int32_t row = 0; row < scene.side; ++row) {
    for (std::int32_t column = 0; column < scene.side; ++column) {
      world->cells[static_cast<std::size_t>(row) * scene.side + column] = map::testing::At(world->grid, column, row);
    }
  }
  return *world;
}

// ---- The textbook search ------------------------------------------------------------------------

template <class Metric>
class TextbookAStar {
 public:
  // Nodes expanded; the path (goal first) in path. Kept out of line as our search is, so that a
  // profile tells the two apart.
  __attribute__((noinline)) std::int32_t Search(const World& world, std::int32_t start, std::int32_t goal,
                                                std::vector<std::int32_t>& path) {
    const std::int32_t side = world.scene.side;
    const std::size_t count = world.cells.size();
    if (g_.size() != count) {
      g_.assign(count, 0);
      parent_.assign(count, -1);
      state_.assign(count, 0);
      heapIndex_.assign(count, -1);
    }
    // Stamps instead of refilling: state_ below open_ is unreached.
    open_ += 2;
    const std::uint32_t open = open_;
    const std::uint32_t closed = open_ + 1;
    heap_.clear();
    path.clear();

    const Cell& goalCell = *world.cells[static_cast<std::size_t>(goal)];
    const Cell& startCell = *world.cells[static_cast<std::size_t>(start)];
    g_[start] = 0;
    parent_[start] = start;
    state_[start] = open;
    Push(Metric::Estimate(startCell, startCell.X, startCell.Y, goalCell, goalCell.X, goalCell.Y), start);
    static constexpr int Offsets[8][2] = {{-1, -1}, {0, -1}, {1, -1}, {-1, 0}, {1, 0}, {-1, 1}, {0, 1}, {1, 1}};
    std::int32_t expanded = 0;
    while (!heap_.empty()) {
      const std::int32_t current = Pop();
      state_[current] = closed;
      if (current == goal) break;
      ++expanded;
      const Cell& from = *world.cells[static_cast<std::size_t>(current)];
      const std::int32_t column = current % side;
      const std::int32_t row = current / side;
      for (const auto& offset : Offsets) {
        const std::int32_t c = column + offset[0];
        const std::int32_t r = row + offset[1];
        if (c < 0 || r < 0 || c >= side || r >= side) continue;
        const std::int32_t next = r * side + c;
        if (state_[next] == closed) continue;
        const Cell& to = *world.cells[static_cast<std::size_t>(next)];
        if (!Metric::CanStep(from, to)) continue;
        const std::int32_t g = g_[current] + Metric::StepCost(from, from.X, from.Y, to, to.X, to.Y);
        if (state_[next] != open) {
          state_[next] = open;
          g_[next] = g;
          parent_[next] = current;
          Push(g + Metric::Estimate(to, to.X, to.Y, goalCell, goalCell.X, goalCell.Y), next);
        } else if (g < g_[next]) {
          const std::int32_t f = heap_[static_cast<std::size_t>(heapIndex_[next])].first - g_[next] + g;
          g_[next] = g;
          parent_[next] = current;
          DecreaseKey(next, f);
        }
      }
    }
    if (state_[goal] == closed) {
      for (std::int32_t node = goal; node != start; node = parent_[node]) path.push_back(node);
    }
    return expanded;
  }

 private:
  void Push(std::int32_t f, std::int32_t node) {
    heap_.emplace_back(f, node);
    Up(heap_.size() - 1);
  }

  std::int32_t Pop() {
    const std::int32_t top = heap_.front().second;
    heap_.front() = heap_.back();
    heap_.pop_back();
    if (!heap_.empty()) {
      heapIndex_[heap_.front().second] = 0;
      Down(0);
    }
    return top;
  }

  void DecreaseKey(std::int32_t node, std::int32_t f) {
    const auto index = static_cast<std::size_t>(heapIndex_[node]);
    heap_[index].first = f;
    Up(index);
  }

  void Up(std::size_t index) {
    const std::pair<std::int32_t, std::int32_t> moving = heap_[index];
    while (index > 0) {
      const std::size_t parent = (index - 1) / 2;
      if (heap_[parent].first <= moving.first) break;
      heap_[index] = heap_[parent];
      heapIndex_[heap_[index].second] = static_cast<std::int32_t>(index);
      index = parent;
    }
    heap_[index] = moving;
    heapIndex_[moving.second] = static_cast<std::int32_t>(index);
  }

  void Down(std::size_t index) {
    const std::pair<std::int32_t, std::int32_t> moving = heap_[index];
    const std::size_t size = heap_.size();
    for (;;) {
      std::size_t child = 2 * index + 1;
      if (child >= size) break;
      if (child + 1 < size && heap_[child + 1].first < heap_[child].first) ++child;
      if (moving.first <= heap_[child].first) break;
      heap_[index] = heap_[child];
      heapIndex_[heap_[index].second] = static_cast<std::int32_t>(index);
      index = child;
    }
    heap_[index] = moving;
    heapIndex_[moving.second] = static_cast<std::int32_t>(index);
  }

  std::vector<std::int32_t> g_;
  std::vector<std::int32_t> parent_;
  std::vector<std::uint32_t> state_;
  std::vector<std::int32_t> heapIndex_;
  std::vector<std::pair<std::int32_t, std::int32_t>> heap_;
  std::uint32_t open_ = 0;
};

// ---- Benchmarks ---------------------------------------------------------------------------------

void Report(benchmark::State& state, std::int64_t expanded, std::int64_t pathLength) {
  state.counters["expanded"] = static_cast<double>(expanded);
  state.counters["path"] = static_cast<double>(pathLength);
  state.counters["per_node"] = benchmark::Counter(static_cast<double>(state.iterations()) * static_cast<double>(expanded),
                                                  benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// Our search, kept out of line as the textbook's is.
template <class Metric>
__attribute__((noinline)) map::PathPtr SearchOurs(World& world, Cell& from, Cell& to, Strategy<Metric>& strategy) {
  return world.grid.Search(from, to, strategy);
}

template <class Metric>
void Ours(benchmark::State& state, const std::string& name, std::int32_t counter) {
  World& world = GetWorld(name);
  const Scene& scene = world.scene;
  Cell& from = *map::testing::At(world.grid, scene.fromColumn, scene.fromRow);
  Cell& to = *map::testing::At(world.grid, scene.toColumn, scene.toRow);
  std::int64_t expanded = 0;
  std::int64_t length = 0;
  // One search ahead, untimed: the search's arrays are laid out then, as the textbook's are below.
  Strategy<Metric> warm(Unlimited, counter);
  SearchOurs(world, from, to, warm);
  for (auto _ : state) {
    Strategy<Metric> strategy(Unlimited, counter);
    const map::PathPtr path = SearchOurs(world, from, to, strategy);
    benchmark::DoNotOptimize(path.get());
    expanded = world.grid.GetLastExpansions();
    length = path ? static_cast<std::int64_t>(path->Size()) : 0;
  }
  Report(state, expanded, length);
}

template <class Metric>
void Textbook(benchmark::State& state, const std::string& name) {
  World& world = GetWorld(name);
  const Scene& scene = world.scene;
  TextbookAStar<Metric> search;
  std::vector<std::int32_t> path;
  std::int64_t expanded = 0;
  search.Search(world, scene.fromRow * scene.side + scene.fromColumn, scene.toRow * scene.side + scene.toColumn, path);
  for (auto _ : state) {
    expanded = search.Search(world, scene.fromRow * scene.side + scene.fromColumn,
                             scene.toRow * scene.side + scene.toColumn, path);
    benchmark::DoNotOptimize(path.data());
  }
  Report(state, expanded, static_cast<std::int64_t>(path.size()));
}

void BM_OursOctileOpen512(benchmark::State& state) { Ours<Octile>(state, "open512", Unlimited); }
void BM_TextbookOctileOpen512(benchmark::State& state) { Textbook<Octile>(state, "open512"); }
void BM_OursOctileMaze512(benchmark::State& state) { Ours<Octile>(state, "maze512", Unlimited); }
void BM_TextbookOctileMaze512(benchmark::State& state) { Textbook<Octile>(state, "maze512"); }
void BM_OursOpen512(benchmark::State& state) { Ours<GameShaped>(state, "open512", Unlimited); }
void BM_TextbookOpen512(benchmark::State& state) { Textbook<GameShaped>(state, "open512"); }
void BM_OursMaze512(benchmark::State& state) { Ours<GameShaped>(state, "maze512", Unlimited); }
void BM_TextbookMaze512(benchmark::State& state) { Textbook<GameShaped>(state, "maze512"); }
void BM_OursRandom256(benchmark::State& state) { Ours<GameShaped>(state, "random256", Unlimited); }
void BM_TextbookRandom256(benchmark::State& state) { Textbook<GameShaped>(state, "random256"); }
void BM_OursRandom1024(benchmark::State& state) { Ours<GameShaped>(state, "random1024", Unlimited); }
void BM_TextbookRandom1024(benchmark::State& state) { Textbook<GameShaped>(state, "random1024"); }
// What one unit's search costs in the game: 350 expansions at most.
void BM_OursGameLimitRandom1024(benchmark::State& state) {
  Ours<GameShaped>(state, "random1024", GridMap::SearchExpansionLimit);
}

// The unit metric: a tank on the world's grid, its neighbours standing (or planning) near the way.
void UnitMetric(benchmark::State& state, const std::string& name, int neighbours) {
  World& world = GetWorld(name);
  const Scene& scene = world.scene;
  objects::testing::Simulation sim;
  sim.WriteFixtures();
  auto desc = boost::intrusive_ptr<objects::UnitDesc>(
      dynamic_cast<objects::UnitDesc*>(objects::testing::Simulation::NewDesc(L"Tank").get()));
  desc->TerrainDescriptors[1].MaxSpeed = GameShaped::Speed(1);
  desc->TerrainDescriptors[2].MaxSpeed = GameShaped::Speed(2);
  sim.WriteDesc(L"bench.dsc", *desc);
  auto& unit = dynamic_cast<objects::Unit&>(*sim.Place(L"bench.dsc"));
  const float half = static_cast<float>(world.grid.GetHalfSize());
  for (int i = 0; i < neighbours; ++i) {
    auto& other = dynamic_cast<objects::Unit&>(*sim.Place(L"bench.dsc"));
    const Cell& near = *map::testing::At(world.grid, scene.fromColumn + 8 + 3 * i, scene.fromRow + 6 + 2 * i);
    other.SetScanPosition(math::vec3(float(near.X) - half, 0.0f, float(near.Y) - half));
    other.SetRadius(2.0f);
    other.CurrentPath = new map::Path;
    other.CurrentPath->PushBack(other.GetScanPosition(), map::CellPtr(const_cast<Cell*>(&near)));
    unit.NearbyUnits.push_back(&other);
  }
  unit.SetRadius(2.0f);
  Cell& from = *map::testing::At(world.grid, scene.fromColumn, scene.fromRow);
  Cell& to = *map::testing::At(world.grid, scene.toColumn, scene.toRow);
  unit.SetScanPosition(math::vec3(float(from.X) - half, 0.0f, float(from.Y) - half));
  std::int64_t expanded = 0;
  std::int64_t length = 0;
  for (auto _ : state) {
    // As a search of the game reads the metric: once, with the units near as they are.
    std::int32_t counter = Unlimited;
    const objects::UnitPathMetric metric(unit, world.grid);
    objects::UnitPathMetric::Strategy strategy(metric, Unlimited, &counter);
    const map::PathPtr path = world.grid.Search(from, to, strategy);
    benchmark::DoNotOptimize(path.get());
    expanded = world.grid.GetLastExpansions();
    length = path ? static_cast<std::int64_t>(path->Size()) : 0;
  }
  unit.NearbyUnits.clear();
  Report(state, expanded, length);
}

void BM_UnitMetricRandom256(benchmark::State& state) { UnitMetric(state, "random256", 0); }
void BM_UnitMetricNeighboursRandom256(benchmark::State& state) { UnitMetric(state, "random256", 8); }

BENCHMARK(BM_OursOctileOpen512)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TextbookOctileOpen512)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_OursOctileMaze512)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TextbookOctileMaze512)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_OursOpen512)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TextbookOpen512)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_OursMaze512)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TextbookMaze512)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_OursRandom256)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TextbookRandom256)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_OursRandom1024)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TextbookRandom1024)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_OursGameLimitRandom1024)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_UnitMetricRandom256)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_UnitMetricNeighboursRandom256)->Unit(benchmark::kMicrosecond);

}  // namespace

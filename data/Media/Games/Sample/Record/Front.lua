-- The sample's front, which the objectives of both sides watch: the player's line (the riflemen
-- before its farmhouse and in the trenches, the field gun and the light tank) holds the west side of
-- the valley while one of them stands on it (west of the valley's middle, x = 0) alive; it falls when
-- none does. Five minutes of the mission held decide it the other way.
--
-- The sample-data tool writes this text, followed by the objective's own (Hold.lua, Break.lua), into
-- the mission's record (Game.dat) as the objective's script; the game reads it from there. Tests
-- that need the line read it here.
line = {"Player rifleman 1", "Player rifleman 2", "Player rifleman 3", "Player rifleman 6",
  "Player rifleman 7", "Player rifleman 8", "Player field gun", "Player light tank"}
holdSeconds = 300
function LineFallen()
  for _, name in ipairs(line) do
    local id = GetObjectId(name)
    if id ~= nil and id ~= 0 then
      local at = GetPosition(id)
      if at ~= nil and at[1] < 0 then return false end
    end
  end
  return true
end
function OnGetPosition()
  return {-120, 0, -150}
end

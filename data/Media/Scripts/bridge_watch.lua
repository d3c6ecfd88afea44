-- The bridge's watch, a trigger: once the player's truck ("Player truck") has crossed the bridge and
-- is well past its eastern end, it sets the event "BlowBridge" for the charge on the bridge, and its
-- watch is over.
local east = 110

function Main()
  local truck = GetObjectId("Player truck")
  if truck == nil or truck == 0 then return end
  local at = GetPosition(truck)
  if at ~= nil and at[1] > east then
    SetEvent("BlowBridge")
    object.Die()
  end
end

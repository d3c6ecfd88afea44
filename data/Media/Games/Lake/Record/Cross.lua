-- The lake's objective "Cross" of "Player": the truck must come over the river (completed once it
-- stands east of x = 150, failed when it is gone).
function Main()
  local truck = GetObjectId('Player truck')
  if truck == nil or truck == 0 then objective.State = 3 return end
  local at = GetPosition(truck)
  if at ~= nil and at[1] > 150 then objective.State = 2 end
end
function OnGetPosition()
  return {60, 0, 300}
end

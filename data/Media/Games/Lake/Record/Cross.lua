-- The lake's objective "Cross" of "Player": the truck must come over the river, completed once it
-- stands east of x = 150, failed when it is gone first. Either way the mission ends there: the
-- objective tells the game screens the outcome of its player's side ("Win" or "Defeat" naming the
-- player), as the sample's objective does.
function Main()
  local side = objective.Player.Name
  local truck = GetObjectId('Player truck')
  if truck == nil or truck == 0 then
    objective.State = objective.Failed
    log('Objective ' .. objective.Name .. ': failed, the truck is lost')
    SetEvent('Defeat', side)
    return
  end
  local at = GetPosition(truck)
  if at ~= nil and at[1] > 150 then
    objective.State = objective.Completed
    log('Objective ' .. objective.Name .. ': completed, the truck is over the river')
    SetEvent('Win', side)
  end
end
function OnGetPosition()
  return {60, 0, 300}
end

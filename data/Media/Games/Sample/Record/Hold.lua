-- The objective "Hold" of "Player" (after Front.lua): the valley's west side held for five minutes,
-- completed once they are over with its line standing, failed when the line falls first. Either way
-- the mission ends there: the objective tells the game screens the outcome of its player's side
-- ("Win" or "Defeat" naming the player), which every machine of a network game shows its own player
-- as that player's side saw it.
function Main()
  local side = objective.Player.Name
  if LineFallen() then
    objective.State = objective.Failed
    log('Objective ' .. objective.Name .. ': failed, the line fell')
    SetEvent('Defeat', side)
  elseif GetGameTime() >= holdSeconds then
    objective.State = objective.Completed
    log('Objective ' .. objective.Name .. ': completed, the west side held')
    SetEvent('Win', side)
  end
end

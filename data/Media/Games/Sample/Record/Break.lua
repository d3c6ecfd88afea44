-- The objective "Break through" of "Enemy", the other side (the joiner of a network game), after
-- Front.lua: the line broken before the five minutes are out. It watches the same front the other
-- way round and leaves the mission's end to the objective of "Player".
function Main()
  if LineFallen() then
    objective.State = objective.Completed
  elseif GetGameTime() >= holdSeconds then
    objective.State = objective.Failed
  end
end

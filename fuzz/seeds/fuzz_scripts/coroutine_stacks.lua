local function rec(n, m) if n > 0 then local x = {n} return rec(n - 1, m) + x[1] end for i = 1, m do coroutine.yield(i) end return 0 end
local cos = {}
for j = 1, 6 do
  cos[j] = coroutine.create(function(a)
    local depth = a
    while true do
      depth = (depth * 7 + 3) % 23
      pcall(rec, depth, depth % 3)
      if depth % 5 == 0 then pcall(error, 'x') end
      if coroutine.yield(depth) == 'tail' then return (function(...) return ... end)(depth) end
    end
  end)
end
local set
local low = coroutine.create(function()
  local v = 0
  set = function(x) v = x end
  local function deep(n) if n > 0 then return deep(n - 1) + 0 end while true do coroutine.yield(v) end end
  deep(8)
end)
coroutine.resume(low)
for round = 1, 40 do
  for j = 1, 6 do coroutine.resume(cos[j], round % 9 == 0 and 'tail' or j) end
  set(round)
  coroutine.resume(low)
end

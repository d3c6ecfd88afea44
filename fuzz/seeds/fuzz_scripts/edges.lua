local r = {pcall(string.rep, '', -2^31 - 1)}
r = {pcall(string.rep, 'ab', -2^31)}
r = {pcall(table.remove, {1, 2, 3}, 2^32 + 1)}
r = {pcall(table.concat, {[-2^31] = 'x'}, '', -2^31 - 1, -2^31)}
r = {pcall(unpack, {1, 2, 3}, 2^53, 2^53)}
r = {pcall(string.gsub, 'aaa', 'a', 'b', 2^32 + 1)}
r = {pcall(math.ldexp, 1, 2^32 + 1)}
r = {pcall(select, -2^31 - 1, 1, 2)}
r = {pcall(string.format, '%d %c %x', 0/0, 1e300, -1/0)}
r = {pcall(string.sub, 'hello', -2^63, 2^63)}

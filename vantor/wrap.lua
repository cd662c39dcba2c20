-- The framework's script side, loaded before the game's stage.lua.
--
-- generic_wrap(f, ...)   every call the host makes into the scripts goes through it: it calls f with
--                        the arguments and returns its results; an error comes back with the annotated
--                        call stack appended (an error value that is no string described, at its line). A nil f (a callback the game does not define) does nothing.
-- gcstep()               the host calls it once per pass: one incremental garbage-collection step.
-- keep(name, t)          keeps the table t across F12 reloads (and returns it); see below.
-- snapshot.encode(v) / snapshot.decode(s)
--                        turn plain data (nil, booleans, numbers, strings, tables of them) into a
--                        string and back.
--
-- Reloads. Before F12 replaces the script state, the host calls fuckshit() and keeps the string it
-- returns; after the new scripts are loaded, it hands that string to de_fuckshit(s). The versions here
-- save every table given to keep() and, after a reload, copy the saved fields back into the table that
-- the new scripts passed to keep() under the same name, then call on_reload() if the game defines it.
-- A game may define its own fuckshit/de_fuckshit instead.

local unpack, select, type, tostring, pairs, rawget = unpack, select, type, tostring, pairs, rawget

local getinfo, getmetatable_raw, pcall = debug.getinfo, debug.getmetatable, pcall

-- An error value that is no string, in words: its __tostring result, else what it is ("error object is a
-- table (no message)"), after the position of the line that raised it (the first line above the handler).
local function describe(err)
  local kind = type(err)
  if kind == "string" or kind == "number" then return tostring(err) end
  local text
  local meta = getmetatable_raw(err)
  if meta and rawget(meta, "__tostring") then
    local ok, result = pcall(tostring, err)
    if ok and type(result) == "string" then text = result end
  end
  if not text then
    text = "error object is " .. (kind == "nil" and "nil" or "a " .. kind) ..
           (kind == "boolean" and " (" .. tostring(err) .. ")" or " (no message)")
  end
  for level = 3, 200 do  -- 1 is describe, 2 the handler
    local info = getinfo(level, "Sl")
    if not info then break end
    if info.currentline > 0 then return info.short_src .. ":" .. info.currentline .. ": " .. text end
  end
  return text
end

-- The error as text, then the stack.
local function with_stack(err)
  return describe(err) .. "\n" .. debugstack_annotated()
end

local function finish(ok, ...)
  if not ok then error((...), 0) end
  return ...
end

if jit then  -- LuaJIT's xpcall passes arguments on
  function generic_wrap(f, ...)
    if f == nil then return end
    return finish(xpcall(f, with_stack, ...))
  end
else
  function generic_wrap(f, ...)
    if f == nil then return end
    local n, args = select("#", ...), { ... }
    return finish(xpcall(function() return f(unpack(args, 1, n)) end, with_stack))
  end
end

-- How much work one frame's collection step does (collectgarbage("step") units; 0 is the smallest).
gc_step_size = 0

function gcstep()
  collectgarbage("step", gc_step_size)
end

-- Plain data to text and back -----------------------------------------------------------------------

snapshot = {}

local encode_value

-- Errors name the value that cannot be kept by its path: keep('game').bricks[3].tex
local function field_path(path, k)
  if type(k) == "string" and k:match("^[%a_][%w_]*$") then return path .. "." .. k end
  if type(k) == "string" then return path .. "[" .. string.format("%q", k) .. "]" end
  return path .. "[" .. tostring(k) .. "]"
end

local function cannot_keep(path, v)
  local kind = type(v)
  local why
  if kind == "userdata" and tostring(v):sub(1, 10) == '<texture "' then
    why = "a texture cannot be kept; keep its name"
  elseif kind == "userdata" then
    why = "a userdata (" .. tostring(v):gsub(":? ?0x%x+$", "") .. ") cannot be kept; keep what it is made from"
  else
    why = "a " .. kind .. " cannot be kept; keep plain data (nil, booleans, numbers, strings, tables)"
  end
  error(path .. ": " .. why, 0)
end

local function encode_key(k, seen, path)
  local kind = type(k)
  if kind == "string" or kind == "number" or kind == "boolean" then return encode_value(k, seen, path) end
  error(path .. ": a table key must be a string, number or boolean, not a " .. kind, 0)
end

function encode_value(v, seen, path)
  local kind = type(v)
  if kind == "nil" or kind == "boolean" then
    return tostring(v)
  elseif kind == "number" then
    if v ~= v then return "0/0" end
    if v == math.huge then return "1/0" end
    if v == -math.huge then return "-1/0" end
    return string.format("%.17g", v)
  elseif kind == "string" then
    return string.format("%q", v)
  elseif kind == "table" then
    if seen[v] then error(path .. ": a table that refers to itself cannot be kept", 0) end
    seen[v] = true
    local parts = {}
    for k, item in pairs(v) do
      parts[#parts + 1] = "[" .. encode_key(k, seen, path) .. "]=" .. encode_value(item, seen, field_path(path, k))
    end
    seen[v] = nil
    table.sort(parts)  -- the same data always gives the same text
    return "{" .. table.concat(parts, ",") .. "}"
  end
  cannot_keep(path, v)
end

function snapshot.encode(v)
  return encode_value(v, {}, "snapshot.encode")
end

function snapshot.decode(s)
  if type(s) ~= "string" or s:sub(1, 1) == "\27" then
    error("snapshot.decode: not a snapshot text", 2)
  end
  local chunk, err = loadstring("return " .. s, "=snapshot")
  if not chunk then error("snapshot.decode: " .. err, 2) end
  setfenv(chunk, {})  -- data only: nothing to call
  return chunk()
end

-- Tables kept across reloads -----------------------------------------------------------------------

local kept = {}

local function kept_path(name)
  return "keep(" .. string.format("%q", name) :gsub("^\"(.*)\"$", "'%1'") .. ")"
end

-- A wrong name or table is raised at the calling script's line.
function keep(name, t)
  if type(name) ~= "string" then
    error('keep: the name must be a string, as in keep("game", {}) (got ' .. type(name) .. ")", 2)
  end
  if type(t) ~= "table" then error("keep: only a table can be kept (got " .. type(t) .. ")", 2) end
  encode_value(t, {}, kept_path(name))  -- what cannot be kept is named now, not at the next reload
  kept[name] = t
  return t
end

function fuckshit()
  local parts = {}
  for name, t in pairs(kept) do
    parts[#parts + 1] = "[" .. encode_value(name, {}) .. "]=" .. encode_value(t, {}, kept_path(name))
  end
  table.sort(parts)
  return "{" .. table.concat(parts, ",") .. "}"
end

function de_fuckshit(s)
  local saved = snapshot.decode(s)
  if type(saved) ~= "table" then return end
  for name, fields in pairs(saved) do
    local t = kept[name]
    if t and type(fields) == "table" then
      for k in pairs(t) do t[k] = nil end
      for k, v in pairs(fields) do t[k] = v end
    end
  end
  if on_reload then on_reload() end
end

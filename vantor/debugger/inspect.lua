-- The debugger's script side: how values look, their children, evaluation in a frame's scope, logpoint
-- messages, the lines a file can stop at and the files that are loaded. Run once in every script state
-- as the chunk "=debugger"; its table lives in the registry, out of the game's reach. The host calls
-- these functions from its hooks and requests; they never raise an error the host does not expect.

local type, tostring, pairs, next, rawget, rawset, select, getmetatable, setmetatable =
  type, tostring, pairs, next, rawget, rawset, select, getmetatable, setmetatable
local sort, concat, format = table.sort, table.concat, string.format
local debug_getinfo, debug_getupvalue, debug_getmetatable = debug.getinfo, debug.getupvalue, debug.getmetatable
local loadstring, loadfile, setfenv, pcall, ipairs = loadstring, loadfile, setfenv, pcall, ipairs
local jit_util = jit and require("jit.util")  -- taken before any game script runs
local string_dump = string.dump

local M = {}

local function short_number(v)
  if v ~= v then return "nan" end
  if v == math.huge then return "inf" end
  if v == -math.huge then return "-inf" end
  if v == math.floor(v) and v > -1e15 and v < 1e15 then return format("%d", v) end
  return format("%.14g", v)
end

local function quote(s, limit)
  if limit and #s > limit then return format("%q", s:sub(1, limit)) .. "..." end
  return (format("%q", s):gsub("\\\n", "\\n"))
end

-- A host object: its class name as its tostring begins, without an address.
local function userdata_name(v)
  local ok, text = pcall(tostring, v)
  if not ok or type(text) ~= "string" then return "userdata" end
  return (text:gsub(":? ?0x%x+$", ""))
end

local function is_identifier(k)
  return type(k) == "string" and k:match("^[%a_][%w_]*$") ~= nil
end

local function key_text(k)
  if is_identifier(k) then return k end
  if type(k) == "string" then return "[" .. quote(k, 60) .. "]" end
  if type(k) == "number" then return "[" .. short_number(k) .. "]" end
  return "[" .. M.short(k) .. "]"
end

-- Keys in a stable order: the sequence first (1..n), then numbers, then strings, then the rest.
local kind_order = { number = 1, string = 2, boolean = 3 }
local function sorted_keys(t)
  local keys, n = {}, 0
  local length = 0
  while rawget(t, length + 1) ~= nil do length = length + 1 end
  for k in next, t do
    if not (type(k) == "number" and k >= 1 and k <= length and k == math.floor(k)) then
      n = n + 1
      keys[n] = k
    end
  end
  sort(keys, function(a, b)
    local ka, kb = kind_order[type(a)] or 4, kind_order[type(b)] or 4
    if ka ~= kb then return ka < kb end
    if ka <= 2 then return a < b end
    return tostring(a) < tostring(b)
  end)
  return keys, length
end

-- One line for a value, as a watch or hover shows it.
function M.short(v)
  local kind = type(v)
  if kind == "string" then return quote(v, 200) end
  if kind == "number" then return short_number(v) end
  if kind == "table" then
    local keys, length = sorted_keys(v)
    local pieces = {}
    for i = 1, math.min(length, 5) do pieces[#pieces + 1] = M.leaf(rawget(v, i)) end
    for i = 1, #keys do
      if #pieces >= 5 then break end
      pieces[#pieces + 1] = key_text(keys[i]) .. " = " .. M.leaf(rawget(v, keys[i]))
    end
    if length + #keys > #pieces then pieces[#pieces + 1] = "..." end
    return "{" .. concat(pieces, ", ") .. "}"
  end
  if kind == "userdata" then return userdata_name(v) end
  if kind == "function" then
    local info = debug_getinfo(v, "S")
    if info.what == "C" then return "function [C]" end
    return "function " .. info.short_src .. ":" .. info.linedefined
  end
  return tostring(v)
end

function M.leaf(v)
  if type(v) == "table" then return next(v) == nil and "{}" or "{...}" end
  return M.short(v)
end

-- What the host shows for a value: its text, its type, and whether it has children.
function M.describe(v)
  local kind = type(v)
  local expandable = (kind == "table" and (next(v) ~= nil or getmetatable(v) ~= nil)) or
                     (kind == "userdata" and debug_getmetatable(v) ~= nil) or
                     (kind == "function" and debug_getinfo(v, "u").nups > 0)
  if kind == "userdata" then kind = userdata_name(v) end
  return M.short(v), kind, expandable, (type(v) == "table") and select(2, sorted_keys(v)) or 0
end

-- The children of a value as a list of {name, value} pairs; `filter` "indexed" gives the sequence from
-- `start` (0-based) for `count`, "named" the other keys.
function M.children(v, filter, start, count)
  local out = {}
  local kind = type(v)
  if kind == "table" then
    local keys, length = sorted_keys(v)
    local list = {}
    if filter ~= "named" then
      for i = 1, length do list[#list + 1] = i end
    end
    if filter ~= "indexed" then
      for i = 1, #keys do list[#list + 1] = keys[i] end
    end
    local first, last = (start or 0) + 1, #list
    if count and count > 0 then last = math.min(last, first + count - 1) end
    for i = first, last do
      local k = list[i]
      out[#out + 1] = { key_text(k), rawget(v, k), k }
    end
    local mt = debug_getmetatable(v)
    if mt ~= nil and filter ~= "indexed" and last == #list then out[#out + 1] = { "[metatable]", mt } end
  elseif kind == "userdata" then
    -- A host object: what its class offers to read (properties and methods), then its metatable.
    local mt = debug_getmetatable(v)
    if type(mt) == "table" then
      local ok, index = pcall(function() return mt.__index end)
      if ok and type(index) == "table" then
        for _, k in ipairs((sorted_keys(index))) do
          if type(k) == "string" and k:sub(1, 2) ~= "__" then
            local got, value = pcall(function() return v[k] end)
            if got then out[#out + 1] = { key_text(k), value } end
          end
        end
      end
      out[#out + 1] = { "[metatable]", mt }
    end
  elseif kind == "function" then
    local i = 1
    while true do
      local name, value = debug_getupvalue(v, i)
      if name == nil then break end
      out[#out + 1] = { name ~= "" and name or ("[upvalue " .. i .. "]"), value }
      i = i + 1
    end
  end
  return out
end

-- A table written out readably, nested tables to `depth` levels (repl results, print while running).
function M.pretty(v, depth, indent, seen)
  if type(v) ~= "table" then return M.short(v) end
  indent, seen = indent or "", seen or {}
  if seen[v] then return "{...} (cycle)" end
  if (depth or 3) <= 0 then return next(v) == nil and "{}" or "{...}" end
  seen[v] = true
  local keys, length = sorted_keys(v)
  if length == 0 and #keys == 0 then seen[v] = nil return "{}" end
  local lines, inner = {}, indent .. "  "
  local shown = 0
  for i = 1, length do
    shown = shown + 1
    if shown > 100 then break end
    lines[#lines + 1] = inner .. M.pretty(rawget(v, i), (depth or 3) - 1, inner, seen) .. ","
  end
  for i = 1, #keys do
    shown = shown + 1
    if shown > 100 then break end
    lines[#lines + 1] = inner .. key_text(keys[i]) .. " = " .. M.pretty(rawget(v, keys[i]), (depth or 3) - 1, inner, seen) .. ","
  end
  if shown > 100 then lines[#lines + 1] = inner .. "... (" .. (length + #keys - 100) .. " more)" end
  seen[v] = nil
  return "{\n" .. concat(lines, "\n") .. "\n" .. indent .. "}"
end

-- Compiles what the programmer typed: an expression if it is one, else statements.
function M.compile(text, name)
  local chunk = loadstring("return " .. text, name)
  if chunk then return chunk end
  local err
  chunk, err = loadstring(text, name)
  if not chunk then return nil, (err:gsub('^%[string "[^"]*"%]:1: ', "")) end
  return chunk
end

-- The environment of an evaluation in a frame: its locals, then its upvalues, then its globals. An
-- assignment to a local or an upvalue changes the copy in `scope`, which the host writes back after
-- the call; any other assignment goes to the globals. `output` collects what print writes.
function M.frame_env(scope, globals, output)
  local env = {}
  local function print_to_output(...)
    local pieces = {}
    for i = 1, select("#", ...) do pieces[i] = tostring((select(i, ...))) end
    output[#output + 1] = concat(pieces, "\t")
  end
  return setmetatable(env, {
    __index = function(_, k)
      if k == "print" and output then return print_to_output end
      local slot = scope[k]
      if slot then return slot.value end
      return globals[k]
    end,
    __newindex = function(_, k, value)
      local slot = scope[k]
      if slot then
        slot.value = value
        slot.changed = true
      else
        globals[k] = value
      end
    end,
  })
end

-- Runs a compiled chunk in `env`; its results as one text (tables written out to `depth`).
function M.run(chunk, env, depth)
  setfenv(chunk, env)
  local results = { n = 0 }
  local function keep(ok, ...)
    results.n = select("#", ...)
    for i = 1, results.n do results[i] = (select(i, ...)) end
    return ok
  end
  if not keep(pcall(chunk)) then return false, tostring(results[1]) end
  local pieces = {}
  for i = 1, results.n do pieces[i] = M.pretty(results[i], depth) end
  return true, concat(pieces, ", "), results[1], results.n
end

-- A logpoint's message: every {expression} replaced by its value ({{ and }} stand for braces).
function M.interpolate(message, env)
  message = message:gsub("{{", "\1"):gsub("}}", "\2")
  local text = message:gsub("{([^}]*)}", function(expression)
    local chunk, err = M.compile(expression, "=logpoint")
    if not chunk then return "{" .. err .. "}" end
    setfenv(chunk, env)
    local ok, value = pcall(chunk)
    if not ok then return "{" .. tostring(value) .. "}" end
    return type(value) == "string" and value or M.short(value)
  end)
  return (text:gsub("\1", "{"):gsub("\2", "}"))
end

-- The lines of a file that hold code, compiled afresh from the file (not run): a sorted list, or nil and
-- the reason. LuaJIT lists every function's lines through jit.util; elsewhere the host reads them from
-- the compiled chunk itself (active_lines_from_dump).
function M.active_lines(path)
  local chunk, err = loadfile(path)
  if not chunk then return nil, err end
  local lines = {}
  local util = jit_util
  if util then
    local function walk(f)
      local info = util.funcinfo(f)
      for pc = 1, info.bytecodes or 0 do
        local at = util.funcinfo(f, pc).currentline
        if at and at > 0 then lines[at] = true end
      end
      if info.children then
        local k = -1
        while true do
          local child = util.funck(f, k)
          if child == nil then break end
          if type(child) == "proto" then walk(child) end
          k = k - 1
        end
      end
    end
    walk(chunk)
  else
    return nil, string_dump(chunk)  -- the host reads the compiled chunk's line tables
  end
  local out = {}
  for line in pairs(lines) do out[#out + 1] = line end
  sort(out)
  return out
end

-- The script files whose functions the game can still reach (from the globals, the registry, loaded
-- modules and upvalues), sorted.
function M.loaded_sources(registry)
  local seen, files = {}, {}
  local stack = { registry, _G }
  local visited = 0
  while #stack > 0 and visited < 200000 do
    local v = stack[#stack]
    stack[#stack] = nil
    if not seen[v] then
      seen[v] = true
      visited = visited + 1
      local kind = type(v)
      if kind == "table" then
        for k, item in next, v do
          if type(k) == "table" or type(k) == "function" then stack[#stack + 1] = k end
          if type(item) == "table" or type(item) == "function" then stack[#stack + 1] = item end
        end
        local mt = debug_getmetatable(v)
        if mt then stack[#stack + 1] = mt end
      elseif kind == "function" then
        local info = debug_getinfo(v, "S")
        if info.source:sub(1, 1) == "@" then files[info.source:sub(2)] = true end
        local i = 1
        while true do
          local name, item = debug_getupvalue(v, i)
          if name == nil then break end
          if type(item) == "table" or type(item) == "function" then stack[#stack + 1] = item end
          i = i + 1
        end
      end
    end
  end
  local out = {}
  for file in pairs(files) do out[#out + 1] = file end
  sort(out)
  return out
end

return M

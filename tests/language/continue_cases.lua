-- Cases of the `continue` statement: each compiles `code` as the chunk "case" and either expects the
-- lines it prints (`out`) or the exact compile error (`err`). Run by run_cases.lua on every VM.
return {
  -- where each loop kind continues
  { name = "numeric for skips even numbers",
    code = [[local s = 0 for i = 1, 5 do if i % 2 == 0 then continue end; s = s + i end print(s)]],
    out = { "9" } },
  { name = "while re-tests its condition",
    code = [[local i, n = 0, 0 while i < 5 do i = i + 1; if i == 3 then continue end; n = n + 1 end print(i, n)]],
    out = { "5\t4" } },
  { name = "repeat goes to the until test",
    code = [[local i, runs = 0, 0 repeat i = i + 1; runs = runs + 1; if i < 3 then continue end until true print(i, runs)]],
    out = { "1\t1" } },
  { name = "repeat runs again when the until test is false",
    code = [[local i, seen = 0, {} repeat i = i + 1; if i % 2 == 1 then continue end; seen[#seen + 1] = i until i >= 6
             print(table.concat(seen, ","))]],
    out = { "2,4,6" } },
  { name = "generic for calls the iterator again",
    code = [[local calls = 0
             local function iter(t, k) calls = calls + 1; k = k + 1; if t[k] then return k, t[k] end end
             local s = 0
             for k, v in iter, {1, 2, 3, 4}, 0 do if v % 2 == 1 then continue end; s = s + v end
             print(s, calls)]],
    out = { "6\t5" } },
  { name = "pairs with continue visits every key",
    code = [[local t, n, s = {a = 1, b = 2, c = 3, d = 4}, 0, 0
             for k, v in pairs(t) do n = n + 1; if v > 2 then continue end; s = s + v end print(n, s)]],
    out = { "4\t3" } },
  { name = "continue as the last statement of the body",
    code = [[local n = 0 for i = 1, 3 do n = n + 1; continue end print(n)]],
    out = { "3" } },
  { name = "continue followed by a semicolon",
    code = [[local n = 0 for i = 1, 3 do if i == 2 then continue; end n = n + i end print(n)]],
    out = { "4" } },
  { name = "continue in elseif and else branches",
    code = [[local out = {}
             for i = 1, 5 do
               if i == 1 then continue elseif i == 3 then continue else out[#out + 1] = i end
               out[#out + 1] = "-"
             end
             print(table.concat(out, " "))]],
    out = { "2 - 4 - 5 -" } },
  { name = "a do block is not a loop",
    code = [[local n = 0 while n < 3 do n = n + 1; do continue end end print(n)]],
    out = { "3" } },
  { name = "nested loops continue the innermost one",
    code = [[local pairs_ = {}
             for i = 1, 3 do
               for j = 1, 3 do if j == i then continue end; pairs_[#pairs_ + 1] = i .. j end
               if i == 2 then continue end
               pairs_[#pairs_ + 1] = "|"
             end
             print(table.concat(pairs_, " "))]],
    out = { "12 13 | 21 23 31 32 |" } },
  { name = "break and continue in one loop",
    code = [[local s = 0 local i = 0
             while true do i = i + 1; if i > 10 then break end; if i % 3 ~= 0 then continue end; s = s + i end
             print(s)]],
    out = { "18" } },
  { name = "continue inside a while nested in a repeat",
    code = [[local outer, inner = 0, 0
             repeat
               outer = outer + 1
               local k = 0
               while k < 4 do k = k + 1; if k % 2 == 0 then continue end; inner = inner + 1 end
               if outer == 1 then continue end
             until outer == 3
             print(outer, inner)]],
    out = { "3\t6" } },
  { name = "until reads a local whose declaration continue skipped",
    -- the skipped local keeps what it last held (false from the first pass), so the loop goes on
    code = [[local i = 0
             repeat
               i = i + 1
               if i == 2 then continue end
               local stop = i >= 3
             until stop
             print(i)]],
    out = { "3" } },

  -- closures made before a continue get their own upvalue in every loop kind
  { name = "closures in a numeric for",
    code = [[local fs = {}
             for i = 1, 3 do local x = i; fs[i] = function() return x end; if i == 2 then continue end end
             print(fs[1](), fs[2](), fs[3]())]],
    out = { "1\t2\t3" } },
  { name = "closures over the numeric for variable",
    code = [[local fs = {}
             for i = 1, 3 do fs[i] = function() return i end; if i ~= 3 then continue end end
             print(fs[1](), fs[2](), fs[3]())]],
    out = { "1\t2\t3" } },
  { name = "closures in a generic for",
    code = [[local fs = {}
             for _, v in ipairs({10, 20, 30}) do local x = v; fs[#fs + 1] = function() return x end
               if v == 20 then continue end end
             print(fs[1](), fs[2](), fs[3]())]],
    out = { "10\t20\t30" } },
  { name = "closures in a while loop",
    code = [[local fs, i = {}, 0
             while i < 3 do i = i + 1; local x = i * 10; fs[i] = function() return x end
               if i == 2 then continue end end
             print(fs[1](), fs[2](), fs[3]())]],
    out = { "10\t20\t30" } },
  { name = "closures in a repeat loop",
    code = [[local fs, i = {}, 0
             repeat i = i + 1; local x = i * 100; fs[i] = function() return x end
               if i < 3 then continue end until i == 3
             print(fs[1](), fs[2](), fs[3]())]],
    out = { "100\t200\t300" } },
  { name = "closure in an inner block before continue",
    code = [[local fs = {}
             for i = 1, 3 do
               local x = i
               if x > 0 then local y = x * 2; fs[i] = function() return x + y end; continue end
             end
             print(fs[1](), fs[2](), fs[3]())]],
    out = { "3\t6\t9" } },

  -- the reserved word
  { name = "continue as a field name",  code = [[local t = {} t.continue = 1]],
    err = [[case:1: '<name>' expected near 'continue']] },
  { name = "continue as a string key",  code = [[local t = {} t["continue"] = 1 print(t["continue"])]],
    out = { "1" } },
  { name = "continue as a local name",  code = [[local continue = 1]],
    err = [[case:1: '<name>' expected near 'continue']] },
  { name = "continue as a function name", code = [[function continue() end]],
    err = [[case:1: '<name>' expected near 'continue']] },
  { name = "continue as a method name", code = [[obj:continue()]],
    err = [[case:1: '<name>' expected near 'continue']] },
  { name = "continue as a table constructor key", code = [[local t = { continue = 1 }]],
    err = [[case:1: unexpected symbol near 'continue']] },
  { name = "goto is an ordinary name", code = [[local goto = 2 print(goto * 3)]],
    out = { "6" } },
  { name = "labels are not part of the language", code = [[::top::]],
    err = [[case:1: unexpected symbol near ':']] },

  -- errors
  { name = "continue alone",            code = [[continue]],
    err = [[case:1: no loop to continue near '<eof>']] },
  { name = "continue outside a loop",   code = [[local x = 1 if x then continue end]],
    err = [[case:1: no loop to continue near 'end']] },
  { name = "loops of an enclosing function do not count",
    code = [[for i = 1, 2 do local f = function() continue end end]],
    err = [[case:1: no loop to continue near 'end']] },
  { name = "statement after continue",  code = [[while x do continue print(1) end]],
    err = [[case:1: 'end' expected near 'print']] },
  { name = "statement after continue, loop on another line",
    code = "while x do\n  continue print(1)\nend",
    err = [[case:2: 'end' expected (to close 'while' at line 1) near 'print']] },
  { name = "two continues in one block", code = [[for i = 1, 2 do continue continue end]],
    err = [[case:1: 'end' expected near 'continue']] },
  { name = "statement after continue in repeat", code = [[repeat continue x = 1 until true]],
    err = [[case:1: 'until' expected near 'x']] },
}

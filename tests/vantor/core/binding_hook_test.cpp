// The binding layer's no-match hook on a bare state: for a call that fits none of a function's overloads it
// receives every overload's parameters as data (kind, arity, a class parameter's type), never text to parse.
#include <gtest/gtest.h>

#include <lua.hpp>
#include <luabind/detail/class_registry.hpp>
#include <luabind/detail/class_rep.hpp>
#include <luabind/luabind.hpp>

#include <map>
#include <string>
#include <utility>
#include <vector>

namespace {

struct Box {
  void Fill(float, float) {}
};

int Pick(int value) { return value; }
int PickNamed(const std::string&, bool) { return 0; }
void Mixed(lua_State*, const std::map<int, int>&, luabind::object, const char*, unsigned char, Box&) {}

// One overload as a line: each parameter's kind, a class by its registered name or its C++ name.
std::string Describe(lua_State* L, const luabind::detail::parameter_types& parameters) {
  using luabind::detail::parameter_type;
  static const char* const kinds[] = {"state", "number", "string", "boolean", "value", "table", "class"};
  std::string line = std::to_string(parameters.size()) + ":";
  for (const parameter_type& parameter : parameters) {
    line += std::string(" ") + kinds[parameter.kind];
    if (parameter.kind != parameter_type::class_object) continue;
    luabind::detail::class_rep* crep = luabind::detail::class_registry::get_registry(L)->find_class(parameter.type);
    line += "(" + (crep ? std::string(crep->name()) : parameter.type.name()) + ")";
  }
  return line;
}

// Replaces the binding's message with the overloads as the hook received them, one line each.
void DescribeCandidates(lua_State* L, const luabind::detail::function_object*,
                        const std::vector<luabind::detail::parameter_types>& candidates) {
  std::string text;
  for (const auto& candidate : candidates) text += Describe(L, candidate) + "\n";
  lua_pop(L, 1);
  lua_pushlstring(L, text.data(), text.size());
}

TEST(BindingNoMatchHook, ReceivesEveryOverloadsParametersAsData) {
  luabind::detail::set_no_match_formatter(&DescribeCandidates);
  lua_State* L = luaL_newstate();
  luabind::open(L);
  luabind::module(L)[
    luabind::class_<Box>("long_box")  // a name the host once took for a number
      .def(luabind::constructor<>())
      .def("Fill", &Box::Fill),
    luabind::def("Pick", &Pick),
    luabind::def("Pick", &PickNamed),
    luabind::def("Mixed", &Mixed)
  ];
  struct Case {
    const char* call;
    const char* candidates;
  } cases[] = {
      {"Pick({})", "2: string boolean\n1: number\n"},  // in the binding's order: the latest first
      // The state takes no script argument but is listed; a map's commas stay inside its one parameter.
      {"Mixed()", "6: state class(std::map<int, int, std::less<int>, std::allocator<std::pair<int const, int> > >) "
                  "value string number class(long_box)\n"},
      {"long_box():Fill('a')", "3: class(long_box) number number\n"},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(luaL_loadstring(L, c.call), 0) << c.call;
    ASSERT_NE(lua_pcall(L, 0, 0, 0), 0) << c.call;
    EXPECT_EQ(lua_tostring(L, -1), std::string(c.candidates)) << c.call;
    lua_pop(L, 1);
  }
  lua_close(L);
  luabind::detail::set_no_match_formatter(nullptr);
}

}  // namespace

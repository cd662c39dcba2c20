#!/usr/bin/env python3
"""The module include picture of vantor/: which module includes which, the two-way ties and the cycles.

A module is a file stem under vantor/ (vantor/core/script/script_state.h and .cpp are the module
core/script/script_state); an edge A -> B says a file of A includes a header of B. Levels: a module that
includes no other module is on level 0, any other one level above the highest module it includes. Where
modules include each other in a loop, a few edges that break every loop (chosen greedily) are left out of
the levels and listed as upward arrows: every other edge points down.

  tools/include-graph.py [--edges] [ROOT]   ROOT: the repository (default: this script's parent folder)
"""
import os
import re
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)
SOURCES = ('.h', '.cpp')


def module_of(path, vantor):
    return os.path.splitext(os.path.relpath(path, vantor))[0]


def read_graph(root):
    """{module: set of modules it includes} for every module under ROOT/vantor."""
    vantor = os.path.join(root, 'vantor')
    files = []
    for folder, _, names in os.walk(vantor):
        files += [os.path.join(folder, n) for n in names if n.endswith(SOURCES)]
    graph = {module_of(f, vantor): set() for f in files}
    for path in sorted(files):
        module = module_of(path, vantor)
        with open(path, encoding='utf-8', errors='replace') as f:
            text = f.read()
        for name in INCLUDE.findall(text):
            # "vantor/core/x.h" from the root, or a header beside the including file.
            for candidate in (os.path.join(root, name), os.path.join(os.path.dirname(path), name)):
                if os.path.isfile(candidate) and os.path.abspath(candidate).startswith(vantor + os.sep):
                    target = module_of(candidate, vantor)
                    if target != module:
                        graph[module].add(target)
                    break
    return graph


def cycles(graph):
    """The strongly connected groups (Tarjan), each a sorted list; a module alone is a group of one."""
    index, low, stack, on_stack, groups = {}, {}, [], set(), []

    def visit(v):
        index[v] = low[v] = len(index)
        stack.append(v)
        on_stack.add(v)
        for w in sorted(graph[v]):
            if w not in index:
                visit(w)
                low[v] = min(low[v], low[w])
            elif w in on_stack:
                low[v] = min(low[v], index[w])
        if low[v] == index[v]:
            group = []
            while True:
                w = stack.pop()
                on_stack.discard(w)
                group.append(w)
                if w == v:
                    break
            groups.append(sorted(group))

    sys.setrecursionlimit(10000)
    for v in sorted(graph):
        if v not in index:
            visit(v)
    return groups


def back_edges(graph):
    """Few edges whose removal leaves no cycle (the greedy order of Eades, Lin and Smyth: modules that
    include nothing left go last, modules nothing left includes go first, otherwise the one with the most
    includes over includers); the edges pointing back in that order."""
    left = {m: set(t) for m, t in graph.items()}
    users = {m: set() for m in graph}
    for m, targets in graph.items():
        for t in targets:
            users[t].add(m)
    first, last = [], []

    def drop(m):
        for t in left.pop(m):
            users[t].discard(m)
        for u in users.pop(m):
            left[u].discard(m)

    while left:
        sinks = sorted(m for m in left if not left[m])
        sources = sorted(m for m in left if not users[m])
        if sinks:
            last.insert(0, sinks[0])
            drop(sinks[0])
        elif sources:
            first.append(sources[0])
            drop(sources[0])
        else:
            m = max(sorted(left), key=lambda m: len(left[m]) - len(users[m]))
            first.append(m)
            drop(m)
    place = {m: i for i, m in enumerate(first + last)}
    return {(m, t) for m in graph for t in graph[m] if place[t] < place[m]}


def levels(graph, back):
    """Level 0: includes no module; otherwise one above the highest module included (back edges left out)."""
    level = {}

    def visit(v):
        if v not in level:
            below = [visit(w) for w in graph[v] if (v, w) not in back]
            level[v] = 1 + max(below) if below else 0
        return level[v]

    for v in graph:
        visit(v)
    return level


def main(argv):
    show_edges = '--edges' in argv
    rest = [a for a in argv if a != '--edges']
    root = os.path.abspath(rest[0] if rest else os.path.join(os.path.dirname(__file__), '..'))
    graph = read_graph(root)
    groups = cycles(graph)
    back = back_edges(graph)
    level = levels(graph, back)
    edge_count = sum(len(t) for t in graph.values())
    top = max(level.values(), default=-1)
    print(f'{len(graph)} modules, {edge_count} include edges, {top + 1} levels')
    for n in range(top, -1, -1):
        print(f'level {n}: ' + ' '.join(sorted(m for m in graph if level[m] == n)))
    ties = sorted((a, b) for a in graph for b in graph[a] if a < b and a in graph[b])
    print(f'two-way ties: {len(ties)}')
    for a, b in ties:
        print(f'  {a} <-> {b}')
    loops = [g for g in groups if len(g) > 1]
    inside = sum(1 for g in loops for a in g for b in graph[a] if b in g)
    print(f'cycles: {len(loops)} ({inside} edges inside them)')
    for g in loops:
        print('  ' + ' '.join(g))
    print(f'upward arrows: {len(back)}')
    for a, b in sorted(back):
        print(f'  {a} -> {b}')
    if show_edges:
        for a in sorted(graph):
            for b in sorted(graph[a]):
                print(f'{a} -> {b}')
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv[1:]))

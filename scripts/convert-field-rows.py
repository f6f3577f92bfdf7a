#!/usr/bin/env python3
"""Rewrites field and unit rows of the codec's tables into the forms that name the member
(or enumerator) once and derive the key from it:

  field("node_id", &T::node_id, F)         ->  field<&T::node_id>(F)
  field("private", &T::private_)           ->  field<&T::private_>("private")
  field_alias("h", "old_h", &T::h, F)      ->  field<&T::h>(F).also_read_as("old_h")
  unit(E::NotOwner, "not_owner", "NotOwner")  ->  unit<E::NotOwner>()
  unit(E::OpenCode, "opencode", "OpenCode")   ->  unit<E::OpenCode>("opencode")

A record whose keys are the camelCase of its members (nodeId for node_id) gets the rule
`camel_case_keys` after its name, and only the fields that differ from the rule keep a key.
The key the code derives is computed here the same way, and a row is rewritten only when
its result reads the very key it had. Rows already rewritten are left alone, so the script
can run again over the same files.

  scripts/convert-field-rows.py FILE...     rewrite the files in place
  scripts/convert-field-rows.py --check FILE...  print what would change, change nothing
"""
import re
import sys

FIELD = re.compile(r'\bfield\(\s*"([^"]*)"\s*,\s*&([^,()]+?)::(\w+)\s*(,\s*|\))')
ALIAS = re.compile(r'\bfield_alias\(\s*"([^"]*)"\s*,\s*"([^"]*)"\s*,\s*&([^,()]+?)::(\w+)\s*(,\s*|\))')
UNIT = re.compile(r'\b(catch_all_unit|unit)\(\s*([\w:<>]+)::(\w+)\s*,\s*"([^"]*)"\s*,\s*"([^"]*)"\s*\)')
RECORD_START = re.compile(r'\bMARNOX_RECORD\(|\brecord<[^<>()]*(?:<[^<>()]*>)?[^<>()]*>\(')


def camel(name):
    out = []
    upper = False
    for c in name:
        if c == '_':
            upper = True
            continue
        out.append(c.upper() if upper and 'a' <= c <= 'z' else c)
        upper = False
    return ''.join(out)


def snake(name):
    out = []
    for i, c in enumerate(name):
        if 'A' <= c <= 'Z':
            if i > 0:
                out.append('_')
            out.append(c.lower())
        else:
            out.append(c)
    return ''.join(out)


def closing_paren(text, open_at):
    """Index of the parenthesis closing the one at `open_at`, skipping strings."""
    depth = 0
    i = open_at
    while i < len(text):
        c = text[i]
        if c == '"':
            i += 1
            while text[i] != '"':
                i += 2 if text[i] == '\\' else 1
        elif c == '(':
            depth += 1
        elif c == ')':
            depth -= 1
            if depth == 0:
                return i
        i += 1
    raise ValueError('unbalanced parentheses')


def top_level_comma(text, start, end, nth):
    """Index of the nth comma at the top level of text[start:end]."""
    depth = 0
    i = start
    seen = 0
    while i < end:
        c = text[i]
        if c == '"':
            i += 1
            while text[i] != '"':
                i += 2 if text[i] == '\\' else 1
        elif c in '(<[{':
            depth += 1
        elif c in ')>]}':
            depth -= 1
        elif c == ',' and depth == 0:
            seen += 1
            if seen == nth:
                return i
        i += 1
    return -1


def field_rows(text, start, end):
    rows = []
    for rx, kind in ((FIELD, 'field'), (ALIAS, 'alias')):
        for m in rx.finditer(text, start, end):
            rows.append((m, kind))
    return sorted(rows, key=lambda r: r[0].start())


def rewrite_field(m, kind, rule):
    if kind == 'field':
        key, owner, member, sep = m.groups()
        alias = None
    else:
        key, alias, owner, member, sep = m.groups()
    derived = camel(member) if rule == 'camel' else member
    explicit = key != derived
    head = 'field<&%s::%s>(' % (owner.strip(), member)
    if explicit:
        head += '"%s"' % key
        head += ', ' if sep.startswith(',') else ')'
    else:
        head += '' if sep.startswith(',') else ')'
    return head, alias


def convert(text):
    edits = []  # (start, end, replacement)
    alias_tails = []  # (closing paren index of the row, alias)
    taken = set()
    for start_match in RECORD_START.finditer(text):
        open_at = start_match.end() - 1
        close = closing_paren(text, open_at)
        rows = field_rows(text, open_at, close)
        if not rows:
            continue
        camel_wins = 0
        same_wins = 0
        for m, kind in rows:
            key = m.group(1)
            member = m.group(3) if kind == 'field' else m.group(4)
            if camel(member) == member:
                continue
            if key == member:
                same_wins += 1
            elif key == camel(member):
                camel_wins += 1
        rule = 'camel' if camel_wins > same_wins else 'same'
        if rule == 'camel':
            # The rule goes after the record's name: the second argument of the macro, the
            # first of record<T>(...).
            nth = 2 if text.startswith('MARNOX_RECORD', start_match.start()) else 1
            comma = top_level_comma(text, open_at + 1, close, nth)
            if comma < 0:
                continue
            edits.append((comma + 1, comma + 1, ' camel_case_keys,'))
        for m, kind in rows:
            head, alias = rewrite_field(m, kind, rule)
            edits.append((m.start(), m.end(), head))
            taken.add(m.start())
            if alias is not None:
                row_close = closing_paren(text, text.index('(', m.start()))
                alias_tails.append((row_close, alias))
    # Rows outside any record call (documentation, helpers): the key as it is.
    for m, kind in field_rows(text, 0, len(text)):
        if m.start() in taken:
            continue
        head, alias = rewrite_field(m, kind, 'same')
        edits.append((m.start(), m.end(), head))
        if alias is not None:
            row_close = closing_paren(text, text.index('(', m.start()))
            alias_tails.append((row_close, alias))
    for row_close, alias in alias_tails:
        edits.append((row_close + 1, row_close + 1, '.also_read_as("%s")' % alias))
    for m in UNIT.finditer(text):
        kind, enum, value, wire, name = m.groups()
        if name != value:
            raise ValueError('unit %s::%s has the name %s' % (enum, value, name))
        rep = '%s<%s::%s>(' % (kind, enum, value)
        if wire != snake(value):
            rep += '"%s"' % wire
        rep += ')'
        edits.append((m.start(), m.end(), rep))
    out = text
    for start, end, rep in sorted(edits, key=lambda e: (e[0], e[1]), reverse=True):
        out = out[:start] + rep + out[end:]
    return out


def main(argv):
    check = False
    if argv and argv[0] == '--check':
        check = True
        argv = argv[1:]
    changed = 0
    for path in argv:
        with open(path) as f:
            text = f.read()
        out = convert(text)
        if out != text:
            changed += 1
            if check:
                print(path)
            else:
                with open(path, 'w') as f:
                    f.write(out)
    print('%d file(s) %s' % (changed, 'to change' if check else 'changed'), file=sys.stderr)


if __name__ == '__main__':
    main(sys.argv[1:])

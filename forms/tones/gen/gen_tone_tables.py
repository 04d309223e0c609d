#!/usr/bin/python3
# Writes forms/tones/tone_table_data.cpp: the tone tables, drum-set lists and drum name tables as
# constexpr CP932 data. Run from the checkout: /usr/bin/python3 forms/tones/gen/gen_tone_tables.py
import os
import re
import sys

sys.path.insert(0, os.path.dirname(__file__))
from tone_names import *  # noqa: E402,F403

FW_SPACE = "　".encode("cp932")


def enc(text):
    return text.encode("cp932")


def pad_fw(b, width):
    assert len(b) <= width, (b.decode("cp932"), len(b), width)
    while len(b) + 2 <= width:
        b += FW_SPACE
    return b + b" " * (width - len(b))


def pad_ascii(b, width):
    assert len(b) <= width, (b, width)
    return b + b" " * (width - len(b))


def trunc(text, limit):
    out = b""
    for ch in text:
        c = enc(ch)
        if len(out) + len(c) > limit:
            break
        out += c
    return out


def fullwidth(ascii_text):
    return "".join("　" if c == " " else chr(ord(c) + 0xFEE0) for c in ascii_text)


def literal(b):
    out = []
    for v in b:
        if 0x20 <= v < 0x7F and chr(v) not in '"\\?':
            out.append(chr(v))
        else:
            out.append("\\%03o" % v)
    return '"' + "".join(out) + '"'


def entry_line(name, program, msb, lsb, key):
    assert len(name) == 28 and name[0] != 0xFF
    return "    {MakeToneName(%s), %d, %d, %d, %d}," % (literal(name), program, msb, lsb, key)


def gm_key(p):
    return GM_TEST_KEYS.get(p, 60)


# --- GS ---------------------------------------------------------------------------------------
def gs_groups():
    variations = {}
    for item in GS_VARIATIONS.replace("\n", "").split("|"):
        p, m, name = item.split(" ", 2)
        variations[(int(p), int(m))] = name
    groups = []
    for g, (basic_and_88, pro_count) in enumerate(GS_COUNTS):
        programs = list(range(8 * g, 8 * g + 8))
        basic = {(p, 0): GS_CAPITALS[p] for p in programs}
        basic.update({k: v for k, v in variations.items() if k[0] in programs})
        used = {p: {m for (q, m) in basic if q == p} for p in programs}
        reserved = {(0, 24)}  # the SC-88Pro "Piano + Str."
        sc88 = {}
        if g == 0:
            sc88[(2, 1)] = "EG+ローズ 1"
            used[2].add(1)
        i = 0
        while len(basic) + len(sc88) < basic_and_88:
            p = programs[i % 8]
            i += 1
            m = 1
            while m in used[p] or (p, m) in reserved:
                m += 1
            used[p].add(m)
            suffix = " %d" % m
            sc88[(p, m)] = trunc(GS_CAPITALS[p], 21 - len(suffix)).decode("cp932") + suffix
        pro = {}
        if g == 0:
            pro[(0, 24)] = "Piano + Str."
            used[0].add(24)
        i = 0
        while len(pro) < pro_count:
            p = programs[i % 8]
            i += 1
            m = 40
            while m in used[p]:
                m += 1
            used[p].add(m)
            suffix = " %d" % m
            pro[(p, m)] = GM_EN[p][: 18 - len(suffix)] + suffix
        rows = []
        first = sorted(list(basic.items()) + [((p, m), ("sc88", n)) for (p, m), n in sc88.items()])
        for (p, m), name in first:
            key = 60 if (p == 14 and m != 0) else gm_key(p)
            if isinstance(name, tuple):
                rows.append((pad_fw(enc(name[1]), 21) + b"[SC-88]", p, m, 2, key))
            else:
                rows.append((pad_fw(enc(name), 28), p, m, 0, key))
        for (p, m), name in sorted(pro.items()):
            key = 60 if (p == 14 and m != 0) else gm_key(p)
            rows.append((pad_ascii(name.encode("ascii"), 18) + b"[SC-88Pro]", p, m, 3, key))
        groups.append((pad_fw(enc(GS_CAPTIONS[g]), 24), rows))
    mt = [(pad_fw(enc(MT_NAMES[p]), 26) + b"MT", p, 127, 1, MT_TEST_KEYS.get(p, 60)) for p in range(128)]
    groups.append((pad_fw(enc(GS_CAPTIONS[16]), 24), mt))
    return groups


# --- XG ---------------------------------------------------------------------------------------
def xg_groups():
    groups = []
    free = []
    for g, (caption, programs, count) in enumerate(XG_GROUPS):
        programs = list(programs)
        e = {}
        for p in programs:
            e[(p, 0, 0)] = [XG_ABBR[p], "XG"]
        for k, (name, tag) in XG_FIXED.items():
            if k[0] in programs:
                e[k] = [name, tag]

        def add(msb, make, tag, target, first_lsb):
            i = 0
            while sum(1 for k in e if k[1] == msb) < target:
                p = programs[i % len(programs)]
                i += 1
                lsb = first_lsb
                while (p, msb, lsb) in e:
                    lsb += 1
                e[(p, msb, lsb)] = [make(XG_ABBR[p], lsb), tag]
                if tag is None:
                    free.append((lsb, g, p, msb, e[(p, msb, lsb)]))

        if g not in (1, 16):
            add(64, lambda a, l: "Sx%s%02d" % (a[:4], l), "XG", 2, 0)
            add(48, lambda a, l: "Mt%s%02d" % (a[:4], l), "MU100", 1 if g == 0 else 2, 0)
        i = 0
        while len(e) < count:
            p = programs[i % len(programs)]
            i += 1
            lsb = 1
            while (p, 0, lsb) in e or (p, 0, lsb) in XG_ABSENT:
                lsb += 1
            e[(p, 0, lsb)] = ["%s%02d" % (XG_ABBR[p][:6], lsb), None]
            free.append((lsb, g, p, 0, e[(p, 0, lsb)]))
        assert len(e) == count, (caption, len(e))
        groups.append((caption, e))
    fixed = {"XG": 0, "MU80": 0, "MU90": 0, "MU100": 0}
    for _, e in groups:
        for name, tag in e.values():
            if tag:
                fixed[tag] += 1
    quota = []
    for tag in ("XG", "MU80", "MU90", "MU100"):
        quota += [tag] * (XG_TAG_COUNTS[tag] - fixed[tag])
    assert len(quota) == len(free), (len(quota), len(free))
    for tag, item in zip(quota, sorted(free, key=lambda f: f[:4])):
        item[4][1] = tag
    out = []
    for g, (caption, e) in enumerate(groups):
        rows = []
        for (p, m, l), (name, tag) in sorted(e.items()):
            fw = fullwidth(name)
            assert len(fw) <= 8, name
            b = pad_fw(enc(fw), 16) + b" " * 7 + tag.encode("ascii").ljust(5)
            rows.append((b, p, m, l, 36 if g == 5 else 60))
        out.append((pad_ascii(b"     " + caption.encode("ascii"), 24), rows))
    return out


def gm_groups():
    out = []
    for g in range(16):
        rows = [(pad_fw(enc(GM_JA[p]), 28), p, 0, 0, gm_key(p)) for p in range(8 * g, 8 * g + 8)]
        out.append((pad_ascii(enc(GM_FAMILIES[g]), 24), rows))
    return out


def emit_table(lines, ident, kind, groups):
    lines.append("constexpr ToneEntry k%sEntries[] = {" % ident)
    spans = []
    first = 0
    for caption, rows in groups:
        for r in rows:
            lines.append(entry_line(*r))
        spans.append((caption, first, len(rows)))
        first += len(rows)
    lines.append("};")
    lines.append("constexpr ToneGroup k%sGroups[] = {" % ident)
    for caption, f, n in spans:
        assert len(caption) == 24
        lines.append("    {std::string_view(%s, 24), %d, %d}," % (literal(caption), f, n))
    lines.append("};")
    lines.append("constexpr ToneTable k%s{ToneTableKind::%s, k%sEntries, k%sGroups};" % (ident, kind, ident, ident))
    lines.append("")
    return first


def main():
    assert len(GM_JA) == 128 and len(GM_EN) == 128 and len(GS_CAPITALS) == 128 and len(MT_NAMES) == 128
    assert len(XG_ABBR) == 128
    lines = ["// Generated by forms/tones/gen/gen_tone_tables.py from gen/tone_names.py; edit those, not this.",
             "// Names are CP932 bytes, 28 to a tone.",
             '#include "forms/tones/drum_names.h"',
             '#include "forms/tones/tone_tables.h"',
             "",
             "namespace melodar::forms {",
             "namespace {",
             ""]
    assert emit_table(lines, "GsToneTable", "kGs", gs_groups()) == 902
    assert emit_table(lines, "XgToneTable", "kXg", xg_groups()) == 1095
    assert emit_table(lines, "GmToneTable", "kGm", gm_groups()) == 128
    lines.append("constexpr DrumSetEntry kGsDrumSetEntries[] = {")
    for name, msb, lsb, prog in GS_DRUM_SETS:
        lines.append("    {MakeToneName(%s), 0, %d, %d, %d}," % (literal(pad_fw(enc(name), 28)), msb, lsb, prog))
    lines.append("};")
    lines.append("constexpr DrumSetEntry kXgDrumKitEntries[] = {")
    for name, prog in XG_DRUM_KITS:
        lines.append("    {MakeToneName(%s), 0, 127, 0, %d}," % (literal(pad_ascii(enc(name), 28)), prog))
    lines.append("};")
    std = re.split(r"[ \n]+", STANDARD_DRUM_NAMES.strip())
    assert len(std) == 61
    lines.append("constexpr DrumNameEntry kStandardDrumNameEntries[] = {")
    for i, name in enumerate(std):
        lines.append("    {MakeDrumName(%s), 0, %d}," % (literal(pad_fw(enc(name), 26)), 27 + i))
    lines.append("};")
    p127 = [item.split(" ", 1) for item in PROGRAM127_DRUM_NAMES.replace("\n", "").split("|")]
    assert len(p127) == 34
    lines.append("constexpr DrumNameEntry kProgram127DrumNameEntries[] = {")
    for key, name in p127:
        lines.append("    {MakeDrumName(%s), 127, %s}," % (literal(pad_fw(enc(name), 26)), key))
    lines.append("};")
    lines += ["", "}  // namespace", "",
              "const ToneTable& GsToneTable() { return kGsToneTable; }",
              "const ToneTable& XgToneTable() { return kXgToneTable; }",
              "const ToneTable& GmToneTable() { return kGmToneTable; }",
              "DrumSetList GsDrumSets() { return {kGsDrumSetEntries, DrumSetKey::kProgram}; }",
              "DrumSetList XgDrumKits() { return {kXgDrumKitEntries, DrumSetKey::kProgramAndBanks}; }",
              "std::span<const DrumNameEntry> StandardDrumNames() { return kStandardDrumNameEntries; }",
              "std::span<const DrumNameEntry> Program127DrumNames() { return kProgram127DrumNameEntries; }",
              "", "}  // namespace melodar::forms", ""]
    here = os.path.dirname(os.path.abspath(__file__))
    with open(os.path.join(here, "..", "tone_table_data.cpp"), "w", encoding="ascii") as f:
        f.write("\n".join(lines))


main()

#include "render/glyph_table.h"

namespace melodar::render {
namespace {

// One record per distinct symbol. Derived from Bravura's metadata (glyph
// bounding boxes in staff spaces x 6000): see the header for the placement
// rules; the comment of each record names its rule.
constexpr std::array<GlyphDef, 325> kGlyphDefs{{
    /* slot 0, 1: segno; baseline a staff space above the point (the top line) */
    {0, -6000, 13368, 18864, u"\uE047", GlyphSize::Normal, 0, "", ""},
    /* slot 2: coda; baseline a staff space above the point (the top line) */
    {0, -6000, 22896, 25344, u"\uE048", GlyphSize::Normal, 0, "To Coda", ""},
    /* slot 3: coda; baseline a staff space above the point (the top line) */
    {0, -6000, 22896, 25344, u"\uE048", GlyphSize::Normal, 0, "", ""},
    /* slot 4: segno + fingering2; baseline a staff space above the point (the top line) */
    {0, -6000, 19176, 18864, u"\uE047\uED12", GlyphSize::Normal, 0, "", ""},
    /* slot 5: coda + fingering2; baseline a staff space above the point (the top line) */
    {0, -6000, 28704, 25344, u"\uE048\uED12", GlyphSize::Normal, 0, "To Coda", ""},
    /* slot 6: coda + fingering2; baseline a staff space above the point (the top line) */
    {0, -6000, 28704, 25344, u"\uE048\uED12", GlyphSize::Normal, 0, "", ""},
    /* slot 7: segno + fingering3; baseline a staff space above the point (the top line) */
    {0, -6000, 18768, 18864, u"\uE047\uED13", GlyphSize::Normal, 0, "", ""},
    /* slot 8: coda + fingering3; baseline a staff space above the point (the top line) */
    {0, -6000, 28296, 25344, u"\uE048\uED13", GlyphSize::Normal, 0, "To Coda", ""},
    /* slot 9: coda + fingering3; baseline a staff space above the point (the top line) */
    {0, -6000, 28296, 25344, u"\uE048\uED13", GlyphSize::Normal, 0, "", ""},
    /* slot 10: segno + fingering2 + fingeringSeparatorMiddleDot + fingering3; baseline a staff space above the point (the top line) */
    {0, -6000, 28104, 18864, u"\uE047\uED12\uED2C\uED13", GlyphSize::Normal, 0, "", ""},
    /* slot 11: coda + fingering2 + fingeringSeparatorSlash + fingering3; baseline a staff space above the point (the top line) */
    {0, -6000, 38040, 25344, u"\uE048\uED12\uED2E\uED13", GlyphSize::Normal, 0, "To Coda", ""},
    /* slot 12: coda + fingering2 + fingeringSeparatorMiddleDot + fingering3; baseline a staff space above the point (the top line) */
    {0, -6000, 37632, 25344, u"\uE048\uED12\uED2C\uED13", GlyphSize::Normal, 0, "", ""},
    /* slot 13: Fine; baseline a staff space above the point (the top line) */
    {0, -6000, 0, 0, u"", GlyphSize::Normal, 0, "Fine", ""},
    /* slot 14: Fine; baseline a staff space above the point (the top line) */
    {0, -6000, 0, 0, u"", GlyphSize::Normal, 0, "Fine", ""},
    /* slot 15: Fine; baseline a staff space above the point (the top line) */
    {0, -6000, 0, 0, u"", GlyphSize::Normal, 0, "Fine", ""},
    /* slot 16: daCapo; ink top on the drawing point */
    {0, 10608, 25992, 10824, u"\uE046", GlyphSize::Normal, 0, "", "al Fine"},
    /* slot 17: daCapo; ink top on the drawing point */
    {0, 10608, 25992, 10824, u"\uE046", GlyphSize::Normal, 0, "", "al Coda"},
    /* slot 18: dalSegno; ink top on the drawing point */
    {0, 10608, 25968, 10824, u"\uE045", GlyphSize::Normal, 0, "", "al Fine"},
    /* slot 19: dalSegno; ink top on the drawing point */
    {0, 10608, 25968, 10824, u"\uE045", GlyphSize::Normal, 0, "", "al Coda"},
    /* slot 20: dalSegno + fingering2; ink top on the drawing point */
    {0, 10608, 31776, 10824, u"\uE045\uED12", GlyphSize::Normal, 0, "", ""},
    /* slot 21: dalSegno + fingering2; ink top on the drawing point */
    {0, 10608, 31776, 10824, u"\uE045\uED12", GlyphSize::Normal, 0, "", "al Coda"},
    /* slot 22: dalSegno + fingering3; ink top on the drawing point */
    {0, 10608, 31368, 10824, u"\uE045\uED13", GlyphSize::Normal, 0, "", "al Fine"},
    /* slot 23: dalSegno + fingering3; ink top on the drawing point */
    {0, 10608, 31368, 10824, u"\uE045\uED13", GlyphSize::Normal, 0, "", "al Coda"},
    /* slot 24: none; empty */
    {0, 0, 0, 0, u"", GlyphSize::Normal, 0, "", ""},
    /* slot 25: none; empty */
    {0, 0, 0, 0, u"", GlyphSize::Normal, 0, "", ""},
    /* slot 26: none; empty */
    {0, 0, 0, 0, u"", GlyphSize::Normal, 0, "", ""},
    /* slot 27: none; empty */
    {0, 0, 0, 0, u"", GlyphSize::Normal, 0, "", ""},
    /* slot 28: none; empty */
    {0, 0, 0, 0, u"", GlyphSize::Normal, 0, "", ""},
    /* slot 29: none; empty */
    {0, 0, 0, 0, u"", GlyphSize::Normal, 0, "", ""},
    /* slot 30: none; empty */
    {0, 0, 0, 0, u"", GlyphSize::Normal, 0, "", ""},
    /* slot 31: none; empty */
    {0, 0, 0, 0, u"", GlyphSize::Normal, 0, "", ""},
    /* slot 32: none; empty */
    {0, 0, 0, 0, u"", GlyphSize::Normal, 0, "", ""},
    /* slot 33: none; empty */
    {0, 0, 0, 0, u"", GlyphSize::Normal, 0, "", ""},
    /* slot 34: none; empty */
    {0, 0, 0, 0, u"", GlyphSize::Normal, 0, "", ""},
    /* slot 35: none; empty */
    {0, 0, 0, 0, u"", GlyphSize::Normal, 0, "", ""},
    /* slot 36: fingering2 + fingeringXLower; baseline a staff space above the point (the top line) */
    {0, -6000, 12648, 6480, u"\uED12\uED1D", GlyphSize::Normal, 0, "", ""},
    /* slot 37: fingering3 + fingeringXLower; baseline a staff space above the point (the top line) */
    {0, -6000, 12240, 6480, u"\uED13\uED1D", GlyphSize::Normal, 0, "", ""},
    /* slot 38: fingering4 + fingeringXLower; baseline a staff space above the point (the top line) */
    {0, -6000, 12504, 6480, u"\uED14\uED1D", GlyphSize::Normal, 0, "", ""},
    /* slot 39: with repeat after D.C.; baseline a staff space above the point (the top line) */
    {0, -6000, 0, 0, u"", GlyphSize::Normal, 0, "with repeat after D.C.", ""},
    /* slot 40: no repeat after D.C.; baseline a staff space above the point (the top line) */
    {0, -6000, 0, 0, u"", GlyphSize::Normal, 0, "no repeat after D.C.", ""},
    /* slot 41: with repeat after D.S.; baseline a staff space above the point (the top line) */
    {0, -6000, 0, 0, u"", GlyphSize::Normal, 0, "with repeat after D.S.", ""},
    /* slot 42: no repeat after D.S.; baseline a staff space above the point (the top line) */
    {0, -6000, 0, 0, u"", GlyphSize::Normal, 0, "no repeat after D.S.", ""},
    /* slot 43: with repeat after D.S. 2; baseline a staff space above the point (the top line) */
    {0, -6000, 0, 0, u"", GlyphSize::Normal, 0, "with repeat after D.S. 2", ""},
    /* slot 44: no repeat after D.S. 2; baseline a staff space above the point (the top line) */
    {0, -6000, 0, 0, u"", GlyphSize::Normal, 0, "no repeat after D.S. 2", ""},
    /* slot 45: with repeat after D.S. 3; baseline a staff space above the point (the top line) */
    {0, -6000, 0, 0, u"", GlyphSize::Normal, 0, "with repeat after D.S. 3", ""},
    /* slot 46: no repeat after D.S. 3; baseline a staff space above the point (the top line) */
    {0, -6000, 0, 0, u"", GlyphSize::Normal, 0, "no repeat after D.S. 3", ""},
    /* slot 47: with repeat after D.S. 2 and 3; baseline a staff space above the point (the top line) */
    {0, -6000, 0, 0, u"", GlyphSize::Normal, 0, "with repeat after D.S. 2 and 3", ""},
    /* slot 48: none; empty */
    {0, 0, 0, 0, u"", GlyphSize::Normal, 0, "", ""},
    /* slot 49: none; empty */
    {0, 0, 0, 0, u"", GlyphSize::Normal, 0, "", ""},
    /* slot 50: no repeat after D.S. 2 or 3; baseline a staff space above the point (the top line) */
    {0, -6000, 0, 0, u"", GlyphSize::Normal, 0, "no repeat after D.S. 2 or 3", ""},
    /* slot 51: with loop after D.C.; baseline a staff space above the point (the top line) */
    {0, -6000, 0, 0, u"", GlyphSize::Normal, 0, "with loop after D.C.", ""},
    /* slot 52: no loop after D.C.; baseline a staff space above the point (the top line) */
    {0, -6000, 0, 0, u"", GlyphSize::Normal, 0, "no loop after D.C.", ""},
    /* slot 53: with loop after D.S.; baseline a staff space above the point (the top line) */
    {0, -6000, 0, 0, u"", GlyphSize::Normal, 0, "with loop after D.S.", ""},
    /* slot 54: no loop after D.S.; baseline a staff space above the point (the top line) */
    {0, -6000, 0, 0, u"", GlyphSize::Normal, 0, "no loop after D.S.", ""},
    /* slot 55: with loop after D.S. 2; baseline a staff space above the point (the top line) */
    {0, -6000, 0, 0, u"", GlyphSize::Normal, 0, "with loop after D.S. 2", ""},
    /* slot 56: no loop after D.S. 2; baseline a staff space above the point (the top line) */
    {0, -6000, 0, 0, u"", GlyphSize::Normal, 0, "no loop after D.S. 2", ""},
    /* slot 57: with loop after D.S. 3; baseline a staff space above the point (the top line) */
    {0, -6000, 0, 0, u"", GlyphSize::Normal, 0, "with loop after D.S. 3", ""},
    /* slot 58: no loop after D.S. 3; baseline a staff space above the point (the top line) */
    {0, -6000, 0, 0, u"", GlyphSize::Normal, 0, "no loop after D.S. 3", ""},
    /* slot 59: with loop after D.S. 2 and 3; baseline a staff space above the point (the top line) */
    {0, -6000, 0, 0, u"", GlyphSize::Normal, 0, "with loop after D.S. 2 and 3", ""},
    /* slot 60: none; empty */
    {0, 0, 0, 0, u"", GlyphSize::Normal, 0, "", ""},
    /* slot 61: none; empty */
    {0, 0, 0, 0, u"", GlyphSize::Normal, 0, "", ""},
    /* slot 62: no loop after D.S. 2 or 3; baseline a staff space above the point (the top line) */
    {0, -6000, 0, 0, u"", GlyphSize::Normal, 0, "no loop after D.S. 2 or 3", ""},
    /* slot 63: keyboardPedalPed; ink top on the drawing point */
    {0, 13320, 24456, 13512, u"\uE650", GlyphSize::Normal, 0, "", ""},
    /* slot 64: keyboardPedalUp; ink top on the drawing point */
    {0, 10800, 10800, 10800, u"\uE655", GlyphSize::Normal, 0, "", ""},
    /* slot 65: keyboardPedalUp + keyboardPedalPed; ink top on the drawing point */
    {0, 13320, 35256, 13512, u"\uE655\uE650", GlyphSize::Normal, 0, "", ""},
    /* slot 66: dynamicPPPPP; ink top on the drawing point */
    {0, 6576, 42624, 9984, u"\uE528", GlyphSize::Normal, 0, "", ""},
    /* slot 67: dynamicPPPP; ink top on the drawing point */
    {0, 6576, 34008, 9984, u"\uE529", GlyphSize::Normal, 0, "", ""},
    /* slot 68: dynamicPPP; ink top on the drawing point */
    {0, 6576, 25728, 9984, u"\uE52A", GlyphSize::Normal, 0, "", ""},
    /* slot 69: dynamicPP; ink top on the drawing point */
    {0, 6576, 17448, 9984, u"\uE52B", GlyphSize::Normal, 0, "", ""},
    /* slot 70: dynamicPiano; ink top on the drawing point */
    {0, 6576, 8760, 9984, u"\uE520", GlyphSize::Normal, 0, "", ""},
    /* slot 71: dynamicMP; ink top on the drawing point */
    {0, 6576, 19824, 9984, u"\uE52C", GlyphSize::Normal, 0, "", ""},
    /* slot 72: dynamicMF; ink top on the drawing point */
    {0, 10344, 19128, 14304, u"\uE52D", GlyphSize::Normal, 0, "", ""},
    /* slot 73: dynamicForte; ink top on the drawing point */
    {0, 10656, 8736, 14304, u"\uE522", GlyphSize::Normal, 0, "", ""},
    /* slot 74: dynamicFF; ink top on the drawing point */
    {0, 10656, 14616, 14304, u"\uE52F", GlyphSize::Normal, 0, "", ""},
    /* slot 75: dynamicFFF; ink top on the drawing point */
    {0, 10656, 19944, 14304, u"\uE530", GlyphSize::Normal, 0, "", ""},
    /* slot 76: dynamicFFFF; ink top on the drawing point */
    {0, 10656, 25680, 14304, u"\uE531", GlyphSize::Normal, 0, "", ""},
    /* slot 77: dynamicFFFFF; ink top on the drawing point */
    {0, 10656, 31440, 14304, u"\uE532", GlyphSize::Normal, 0, "", ""},
    /* slot 78: articSoftAccentAbove; ink top on the drawing point */
    {0, 5880, 16992, 5856, u"\uED40", GlyphSize::Normal, 0, "", ""},
    /* slot 79: articAccentAbove; ink top on the drawing point */
    {0, 5880, 8136, 5856, u"\uE4A0", GlyphSize::Normal, 0, "", ""},
    /* slot 80: articTenutoAccentAbove; ink top on the drawing point */
    {0, 8280, 8136, 8280, u"\uE4B4", GlyphSize::Normal, 0, "", ""},
    /* slot 81: articAccentAbove; ink top on the drawing point */
    {0, 5880, 8136, 5856, u"\uE4A0", GlyphSize::Normal, 0, "", ""},
    /* slot 82: articMarcatoAbove; ink top on the drawing point */
    {0, 6072, 5664, 6096, u"\uE4AC", GlyphSize::Normal, 0, "", ""},
    /* slot 83: articAccentAbove; ink top on the drawing point */
    {0, 5880, 8136, 5856, u"\uE4A0", GlyphSize::Normal, 0, "", ""},
    /* slot 84: articSoftAccentBelow; ink top on the drawing point */
    {0, -24, 16992, 5856, u"\uED41", GlyphSize::Normal, 0, "", ""},
    /* slot 85: articAccentBelow; ink top on the drawing point */
    {0, 0, 8136, 5856, u"\uE4A1", GlyphSize::Normal, 0, "", ""},
    /* slot 86: articTenutoAccentBelow; ink top on the drawing point */
    {0, 0, 8136, 8280, u"\uE4B5", GlyphSize::Normal, 0, "", ""},
    /* slot 87: articAccentBelow; ink top on the drawing point */
    {0, 0, 8136, 5856, u"\uE4A1", GlyphSize::Normal, 0, "", ""},
    /* slot 88: articMarcatoBelow; ink top on the drawing point */
    {0, 0, 5664, 6096, u"\uE4AD", GlyphSize::Normal, 0, "", ""},
    /* slot 89: articAccentBelow; ink top on the drawing point */
    {0, 0, 8136, 5856, u"\uE4A1", GlyphSize::Normal, 0, "", ""},
    /* slot 90: dynamicFortePiano; ink top on the drawing point */
    {0, 10656, 14856, 14304, u"\uE534", GlyphSize::Normal, 0, "", ""},
    /* slot 91: dynamicSforzandoPiano; ink top on the drawing point */
    {0, 10656, 20304, 14304, u"\uE537", GlyphSize::Normal, 0, "", ""},
    /* slot 92: dynamicForzando; ink top on the drawing point */
    {0, 10656, 11928, 14304, u"\uE535", GlyphSize::Normal, 0, "", ""},
    /* slot 93: dynamicSforzando1; ink top on the drawing point */
    {0, 10656, 14496, 14304, u"\uE536", GlyphSize::Normal, 0, "", ""},
    /* slot 94: dynamicSforzato; ink top on the drawing point */
    {0, 10656, 17568, 14304, u"\uE539", GlyphSize::Normal, 0, "", ""},
    /* slot 95: dynamicSforzatoFF; ink top on the drawing point */
    {0, 10656, 23136, 14304, u"\uE53B", GlyphSize::Normal, 0, "", ""},
    /* slot 96: octaveLoco; baseline a staff space above the point (the top line) */
    {0, -6000, 18072, 8328, u"\uEC90", GlyphSize::Normal, 0, "", ""},
    /* slot 97: octaveLoco; ink top on the drawing point */
    {0, 8088, 18072, 8328, u"\uEC90", GlyphSize::Normal, 0, "", ""},
    /* slot 98: ottava; baseline a staff space above the point (the top line) */
    {0, -6000, 9264, 11352, u"\uE510", GlyphSize::Normal, 0, "", ""},
    /* slot 99: ottava; ink top on the drawing point */
    {0, 11112, 9264, 11352, u"\uE510", GlyphSize::Normal, 0, "", ""},
    /* slot 100: ottavaAlta; baseline a staff space above the point (the top line) */
    {0, -6000, 21240, 11352, u"\uE511", GlyphSize::Normal, 0, "", ""},
    /* slot 101: ottavaAlta; ink top on the drawing point */
    {0, 11112, 21240, 11352, u"\uE511", GlyphSize::Normal, 0, "", ""},
    /* slot 102: ottavaBassaBa; baseline a staff space above the point (the top line) */
    {0, -6000, 21000, 11352, u"\uE513", GlyphSize::Normal, 0, "", ""},
    /* slot 103: ottavaBassaBa; ink top on the drawing point */
    {0, 11112, 21000, 11352, u"\uE513", GlyphSize::Normal, 0, "", ""},
    /* slot 104: quindicesima; baseline a staff space above the point (the top line) */
    {0, -6000, 16008, 11304, u"\uE514", GlyphSize::Normal, 0, "", ""},
    /* slot 105: quindicesima; ink top on the drawing point */
    {0, 11064, 16008, 11304, u"\uE514", GlyphSize::Normal, 0, "", ""},
    /* slot 106: quindicesimaAlta; baseline a staff space above the point (the top line) */
    {0, -6000, 31560, 11304, u"\uE515", GlyphSize::Normal, 0, "", ""},
    /* slot 107: quindicesimaAlta; ink top on the drawing point */
    {0, 11064, 31560, 11304, u"\uE515", GlyphSize::Normal, 0, "", ""},
    /* slot 108: quindicesimaBassa; baseline a staff space above the point (the top line) */
    {0, -6000, 30840, 11304, u"\uE516", GlyphSize::Normal, 0, "", ""},
    /* slot 109: quindicesimaBassa; ink top on the drawing point */
    {0, 11064, 30840, 11304, u"\uE516", GlyphSize::Normal, 0, "", ""},
    /* slot 110: ventiduesima; baseline a staff space above the point (the top line) */
    {0, -6000, 18000, 11280, u"\uE517", GlyphSize::Normal, 0, "", ""},
    /* slot 111: ventiduesima; ink top on the drawing point */
    {0, 11112, 18000, 11280, u"\uE517", GlyphSize::Normal, 0, "", ""},
    /* slot 112: ventiduesimaAlta; baseline a staff space above the point (the top line) */
    {0, -6000, 34272, 11280, u"\uE518", GlyphSize::Normal, 0, "", ""},
    /* slot 113: ventiduesimaAlta; ink top on the drawing point */
    {0, 11112, 34272, 11280, u"\uE518", GlyphSize::Normal, 0, "", ""},
    /* slot 114: ventiduesimaBassa; baseline a staff space above the point (the top line) */
    {0, -6000, 33072, 11280, u"\uE519", GlyphSize::Normal, 0, "", ""},
    /* slot 115: ventiduesimaBassa; ink top on the drawing point */
    {0, 11112, 33072, 11280, u"\uE519", GlyphSize::Normal, 0, "", ""},
    /* slot 116: articTenutoAbove; ink top on the drawing point */
    {0, 1152, 8112, 1152, u"\uE4A4", GlyphSize::Normal, 0, "", ""},
    /* slot 117: articTenutoStaccatoAbove; ink top on the drawing point */
    {0, 5760, 8136, 5760, u"\uE4B2", GlyphSize::Normal, 0, "", ""},
    /* slot 118: articStaccatoAbove; ink top on the drawing point */
    {0, 2016, 2016, 2016, u"\uE4A2", GlyphSize::Normal, 0, "", ""},
    /* slot 119: articStaccatissimoStrokeAbove; ink top on the drawing point */
    {0, 6960, 1152, 6960, u"\uE4AA", GlyphSize::Normal, 0, "", ""},
    /* slot 120, 122: articStaccatissimoWedgeAbove; ink top on the drawing point */
    {0, 6960, 2136, 6960, u"\uE4A8", GlyphSize::Normal, 0, "", ""},
    /* slot 121, 123: articStaccatissimoAbove; ink top on the drawing point */
    {0, 7032, 2448, 7080, u"\uE4A6", GlyphSize::Normal, 0, "", ""},
    /* slot 125, 124: fermataAbove; ink top on the drawing point */
    {0, 7896, 14520, 7968, u"\uE4C0", GlyphSize::Normal, 0, "", ""},
    /* slot 126: articTenutoBelow; ink top on the drawing point */
    {0, 0, 8112, 1152, u"\uE4A5", GlyphSize::Normal, 0, "", ""},
    /* slot 127: articTenutoStaccatoBelow; ink top on the drawing point */
    {0, 0, 8112, 5808, u"\uE4B3", GlyphSize::Normal, 0, "", ""},
    /* slot 128: articStaccatoBelow; ink top on the drawing point */
    {0, 0, 2016, 2016, u"\uE4A3", GlyphSize::Normal, 0, "", ""},
    /* slot 129: articStaccatissimoStrokeBelow; ink top on the drawing point */
    {0, 0, 1152, 6960, u"\uE4AB", GlyphSize::Normal, 0, "", ""},
    /* slot 130, 132: articStaccatissimoWedgeBelow; ink top on the drawing point */
    {0, 0, 2136, 6960, u"\uE4A9", GlyphSize::Normal, 0, "", ""},
    /* slot 131, 133: articStaccatissimoBelow; ink top on the drawing point */
    {0, 0, 2448, 7080, u"\uE4A7", GlyphSize::Normal, 0, "", ""},
    /* slot 135, 134: fermataBelow; ink top on the drawing point */
    {0, 0, 14520, 7968, u"\uE4C1", GlyphSize::Normal, 0, "", ""},
    /* slot 136: wiggleArpeggiatoUp x 2 at cue size (9180 long: the 9000 segments join into one line); turned to read upwards, centred on the segment that ends on the drawing point */
    {0, 126, 2142, 10440, u"\uEAA9\uEAA9", GlyphSize::Cue, 1, "", ""},
    /* slot 137: wiggleArpeggiatoUpArrow at cue size; turned as slot 136, where the top segment's wiggles end */
    {0, -9054, 4230, 10134, u"\uEAAD", GlyphSize::Cue, 1, "", ""},
    /* slot 138: wiggleArpeggiatoDownArrow at cue size; turned as slot 136 (its head then points down), its shaft at the bottom segment's start */
    {0, 9414, 4230, 10134, u"\uEAAE", GlyphSize::Cue, 1, "", ""},
    /* slot 139: ornamentMordent; ink top on the drawing point */
    {0, 7656, 17496, 9408, u"\uE56D", GlyphSize::Normal, 0, "", ""},
    /* slot 140: ornamentShortTrill; ink top on the drawing point */
    {0, 5880, 17520, 5880, u"\uE56C", GlyphSize::Normal, 0, "", ""},
    /* slot 141: ornamentTrill; ink top on the drawing point */
    {0, 9360, 12504, 9600, u"\uE566", GlyphSize::Normal, 0, "", ""},
    /* slot 142: wiggleTrill; ink top on the drawing point */
    {0, 5016, 5688, 2664, u"\uEAA4", GlyphSize::Normal, 0, "", ""},
    /* slot 143: ornamentTurn; ink top on the drawing point */
    {0, 5232, 11040, 5232, u"\uE567", GlyphSize::Normal, 0, "", ""},
    /* slot 144: ornamentTurnInverted; ink top on the drawing point */
    {0, 5232, 10968, 5232, u"\uE568", GlyphSize::Normal, 0, "", ""},
    /* slot 145: repeatDot; centred on the drawing point */
    {0, 0, 2400, 2400, u"\uE044", GlyphSize::Normal, 0, "", ""},
    /* slot 146: metNoteWhole + space + timeSigEquals + space; baseline 14000 above the point, on the tempo digits' line */
    {0, -14000, 27768, 6552, u"\uECA2\u0020\uE08F\u0020", GlyphSize::Normal, 0, "", ""},
    /* slot 147: metNoteHalfUp + metAugmentationDot + space + timeSigEquals + space; baseline 14000 above the point, on the tempo digits' line */
    {0, -14000, 27336, 19896, u"\uECA3\uECB7\u0020\uE08F\u0020", GlyphSize::Normal, 0, "", ""},
    /* slot 148: metNoteHalfUp + space + timeSigEquals + space; baseline 14000 above the point, on the tempo digits' line */
    {0, -14000, 24936, 19896, u"\uECA3\u0020\uE08F\u0020", GlyphSize::Normal, 0, "", ""},
    /* slot 149: metNoteQuarterUp + metAugmentationDot + space + timeSigEquals + space; baseline 14000 above the point, on the tempo digits' line */
    {0, -14000, 27120, 19896, u"\uECA5\uECB7\u0020\uE08F\u0020", GlyphSize::Normal, 0, "", ""},
    /* slot 150: metNoteQuarterUp + space + timeSigEquals + space; baseline 14000 above the point, on the tempo digits' line */
    {0, -14000, 24720, 19896, u"\uECA5\u0020\uE08F\u0020", GlyphSize::Normal, 0, "", ""},
    /* slot 151: metNote8thUp + metAugmentationDot + space + timeSigEquals + space; baseline 14000 above the point, on the tempo digits' line */
    {0, -14000, 31968, 20088, u"\uECA7\uECB7\u0020\uE08F\u0020", GlyphSize::Normal, 0, "", ""},
    /* slot 152: metNote8thUp + space + timeSigEquals + space; baseline 14000 above the point, on the tempo digits' line */
    {0, -14000, 29568, 20088, u"\uECA7\u0020\uE08F\u0020", GlyphSize::Normal, 0, "", ""},
    /* slot 153: metNote16thUp + metAugmentationDot + space + timeSigEquals + space; baseline 14000 above the point, on the tempo digits' line */
    {0, -14000, 31680, 20184, u"\uECA9\uECB7\u0020\uE08F\u0020", GlyphSize::Normal, 0, "", ""},
    /* slot 154: metNote16thUp + space + timeSigEquals + space; baseline 14000 above the point, on the tempo digits' line */
    {0, -14000, 29280, 20184, u"\uECA9\u0020\uE08F\u0020", GlyphSize::Normal, 0, "", ""},
    /* slot 155: none; empty */
    {0, 0, 0, 0, u"", GlyphSize::Normal, 0, "", ""},
    /* slot 156: breathMarkComma; ink top on the drawing point */
    {0, 6024, 3672, 5976, u"\uE4CE", GlyphSize::Normal, 0, "", ""},
    /* slot 157: gClef; origin on the clef line, right edge where a 16000-wide clef ends */
    {-104, 18250, 16104, 42144, u"\uE050", GlyphSize::Normal, 0, "", ""},
    /* slot 158: cClef; origin on the clef line, right edge where a 16000-wide clef ends */
    {-776, 24250, 16776, 24288, u"\uE05C", GlyphSize::Normal, 0, "", ""},
    /* slot 159: cClef; origin on the clef line, right edge where a 16000-wide clef ends */
    {-776, 18250, 16776, 24288, u"\uE05C", GlyphSize::Normal, 0, "", ""},
    /* slot 160: cClef; origin on the clef line, right edge where a 16000-wide clef ends */
    {-776, 12250, 16776, 24288, u"\uE05C", GlyphSize::Normal, 0, "", ""},
    /* slot 161: cClef; origin on the clef line, right edge where a 16000-wide clef ends */
    {-776, 6250, 16776, 24288, u"\uE05C", GlyphSize::Normal, 0, "", ""},
    /* slot 162: fClef; origin on the clef line, right edge where a 16000-wide clef ends */
    {-416, 12250, 16416, 21528, u"\uE062", GlyphSize::Normal, 0, "", ""},
    /* slot 163: fClef; origin on the clef line, right edge where a 16000-wide clef ends */
    {-416, 6250, 16416, 21528, u"\uE062", GlyphSize::Normal, 0, "", ""},
    /* slot 164: gClefChange; origin on the clef line */
    {0, 18250, 10560, 27888, u"\uE07A", GlyphSize::Normal, 0, "", ""},
    /* slot 165: cClefChange; origin on the clef line */
    {0, 24250, 12144, 15936, u"\uE07B", GlyphSize::Normal, 0, "", ""},
    /* slot 166: cClefChange; origin on the clef line */
    {0, 18250, 12144, 15936, u"\uE07B", GlyphSize::Normal, 0, "", ""},
    /* slot 167: cClefChange; origin on the clef line */
    {0, 12250, 12144, 15936, u"\uE07B", GlyphSize::Normal, 0, "", ""},
    /* slot 168: cClefChange; origin on the clef line */
    {0, 6250, 12144, 15936, u"\uE07B", GlyphSize::Normal, 0, "", ""},
    /* slot 169: fClefChange; origin on the clef line */
    {0, 12250, 11088, 14016, u"\uE07C", GlyphSize::Normal, 0, "", ""},
    /* slot 170: fClefChange; origin on the clef line */
    {0, 6250, 11088, 14016, u"\uE07C", GlyphSize::Normal, 0, "", ""},
    /* slot 171: timeSigCutCommon; centred on the drawing point */
    {0, 0, 10008, 17280, u"\uE08B", GlyphSize::Normal, 0, "", ""},
    /* slot 172: timeSigCommon; centred on the drawing point */
    {0, 0, 10176, 12000, u"\uE08A", GlyphSize::Normal, 0, "", ""},
    /* slot 173: timeSigCutCommon; centred on the drawing point */
    {0, 0, 10008, 17280, u"\uE08B", GlyphSize::Normal, 0, "", ""},
    /* slot 174: timeSigCommon; centred on the drawing point */
    {0, 0, 10176, 12000, u"\uE08A", GlyphSize::Normal, 0, "", ""},
    /* slot 175: timeSig0; centred on the drawing point */
    {0, 0, 11280, 12024, u"\uE080", GlyphSize::Normal, 0, "", ""},
    /* slot 176: timeSig1; centred on the drawing point */
    {0, 0, 8016, 12024, u"\uE081", GlyphSize::Normal, 0, "", ""},
    /* slot 177: timeSig2; centred on the drawing point */
    {0, 0, 10704, 12264, u"\uE082", GlyphSize::Normal, 0, "", ""},
    /* slot 178: timeSig3; centred on the drawing point */
    {0, 0, 10104, 12000, u"\uE083", GlyphSize::Normal, 0, "", ""},
    /* slot 179: timeSig4; centred on the drawing point */
    {0, 0, 11280, 12024, u"\uE084", GlyphSize::Normal, 0, "", ""},
    /* slot 180: timeSig5; centred on the drawing point */
    {0, 0, 9672, 11928, u"\uE085", GlyphSize::Normal, 0, "", ""},
    /* slot 181: timeSig6; centred on the drawing point */
    {0, 0, 10416, 12000, u"\uE086", GlyphSize::Normal, 0, "", ""},
    /* slot 182: timeSig7; centred on the drawing point */
    {0, 0, 10584, 11976, u"\uE087", GlyphSize::Normal, 0, "", ""},
    /* slot 183: timeSig8; centred on the drawing point */
    {0, 0, 10464, 12432, u"\uE088", GlyphSize::Normal, 0, "", ""},
    /* slot 184: timeSig9; centred on the drawing point */
    {0, 0, 10416, 12000, u"\uE089", GlyphSize::Normal, 0, "", ""},
    /* slot 185: bracketTop; hook above the top line */
    {0, 0, 11256, 7080, u"\uE003", GlyphSize::Normal, 0, "", ""},
    /* slot 186: bracketBottom; hook below the bottom line */
    {0, 500, 11256, 7080, u"\uE004", GlyphSize::Normal, 0, "", ""},
    /* slot 187: repeatDot; centred on the drawing point */
    {0, 0, 2400, 2400, u"\uE044", GlyphSize::Normal, 0, "", ""},
    /* slot 188: restDoubleWhole; origin on the staff line */
    {0, 12250, 3024, 6000, u"\uE4E2", GlyphSize::Normal, 0, "", ""},
    /* slot 189: restWhole; origin on the staff line */
    {0, 6250, 6792, 3456, u"\uE4E3", GlyphSize::Normal, 0, "", ""},
    /* slot 190: restHalf; origin on the staff line */
    {0, 12250, 6792, 3456, u"\uE4E4", GlyphSize::Normal, 0, "", ""},
    /* slot 191: restQuarter; origin on the staff line */
    {0, 12250, 6480, 17952, u"\uE4E5", GlyphSize::Normal, 0, "", ""},
    /* slot 192: rest8th; origin on the staff line */
    {0, 12250, 6000, 10200, u"\uE4E6", GlyphSize::Normal, 0, "", ""},
    /* slot 193: rest16th; origin on the staff line */
    {0, 12250, 7680, 16296, u"\uE4E7", GlyphSize::Normal, 0, "", ""},
    /* slot 194: rest32nd; origin on the staff line */
    {0, 12250, 8712, 22224, u"\uE4E8", GlyphSize::Normal, 0, "", ""},
    /* slot 195: rest64th; origin on the staff line */
    {0, 12250, 10176, 28392, u"\uE4E9", GlyphSize::Normal, 0, "", ""},
    /* slot 196: rest128th; origin on the staff line */
    {0, 12250, 11640, 34536, u"\uE4EA", GlyphSize::Normal, 0, "", ""},
    /* slot 197: restDoubleWhole; origin on the staff line */
    {0, 20250, 3024, 6000, u"\uE4E2", GlyphSize::Normal, 0, "", ""},
    /* slot 198: restWhole; origin on the staff line */
    {0, 14250, 6792, 3456, u"\uE4E3", GlyphSize::Normal, 0, "", ""},
    /* slot 199: restHalf; origin on the staff line */
    {0, 20250, 6792, 3456, u"\uE4E4", GlyphSize::Normal, 0, "", ""},
    /* slot 200: restQuarter; origin on the staff line */
    {0, 20250, 6480, 17952, u"\uE4E5", GlyphSize::Normal, 0, "", ""},
    /* slot 201: rest8th; origin on the staff line */
    {0, 20250, 6000, 10200, u"\uE4E6", GlyphSize::Normal, 0, "", ""},
    /* slot 202: rest16th; origin on the staff line */
    {0, 20250, 7680, 16296, u"\uE4E7", GlyphSize::Normal, 0, "", ""},
    /* slot 203: rest32nd; origin on the staff line */
    {0, 20250, 8712, 22224, u"\uE4E8", GlyphSize::Normal, 0, "", ""},
    /* slot 204: rest64th; origin on the staff line */
    {0, 20250, 10176, 28392, u"\uE4E9", GlyphSize::Normal, 0, "", ""},
    /* slot 205: rest128th; origin on the staff line */
    {0, 20250, 11640, 34536, u"\uE4EA", GlyphSize::Normal, 0, "", ""},
    /* slot 206: accidentalSharp; centred on the drawing point */
    {0, 0, 5976, 16752, u"\uE262", GlyphSize::Normal, 0, "", ""},
    /* slot 207: accidentalFlat; centred on the drawing point */
    {0, 0, 5424, 14736, u"\uE260", GlyphSize::Normal, 0, "", ""},
    /* slot 208: accidentalNatural; centred on the drawing point */
    {0, 0, 4032, 16224, u"\uE261", GlyphSize::Normal, 0, "", ""},
    /* slot 209: accidentalDoubleSharp; centred on the drawing point */
    {0, 0, 6000, 6048, u"\uE263", GlyphSize::Normal, 0, "", ""},
    /* slot 210: accidentalDoubleFlat; centred on the drawing point */
    {0, 0, 9912, 14688, u"\uE264", GlyphSize::Normal, 0, "", ""},
    /* slot 211, 332: accidentalSharp; centred on the drawing point */
    {0, 0, 4482, 12564, u"\uE262", GlyphSize::Cue, 0, "", ""},
    /* slot 212, 333: accidentalFlat; centred on the drawing point */
    {0, 0, 4068, 11052, u"\uE260", GlyphSize::Cue, 0, "", ""},
    /* slot 213, 334: accidentalNatural; centred on the drawing point */
    {0, 0, 3024, 12168, u"\uE261", GlyphSize::Cue, 0, "", ""},
    /* slot 214, 335: accidentalDoubleSharp; centred on the drawing point */
    {0, 0, 4500, 4536, u"\uE263", GlyphSize::Cue, 0, "", ""},
    /* slot 215, 336: accidentalDoubleFlat; centred on the drawing point */
    {0, 0, 7434, 11016, u"\uE264", GlyphSize::Cue, 0, "", ""},
    /* slot 216: augmentationDot; centre 1500 above the drawing point */
    {0, -1500, 2400, 2400, u"\uE1E7", GlyphSize::Normal, 0, "", ""},
    /* slot 217: augmentationDot; centre 1500 above the drawing point */
    {0, -1500, 1800, 1800, u"\uE1E7", GlyphSize::Cue, 0, "", ""},
    /* slot 218: noteheadDoubleWhole; centred on the drawing point */
    {0, 0, 14376, 7440, u"\uE0A0", GlyphSize::Normal, 0, "", ""},
    /* slot 219: noteheadWhole; centred on the drawing point */
    {0, 0, 10128, 6000, u"\uE0A2", GlyphSize::Normal, 0, "", ""},
    /* slot 220: noteheadHalf; centred on the drawing point */
    {0, 0, 7080, 6000, u"\uE0A3", GlyphSize::Normal, 0, "", ""},
    /* slot 221: noteheadBlack; centred on the drawing point */
    {0, 0, 7080, 6000, u"\uE0A4", GlyphSize::Normal, 0, "", ""},
    /* slot 222: noteheadDoubleWhole; centred on the drawing point */
    {0, 0, 10782, 5580, u"\uE0A0", GlyphSize::Cue, 0, "", ""},
    /* slot 223: noteheadWhole; centred on the drawing point */
    {0, 0, 7596, 4500, u"\uE0A2", GlyphSize::Cue, 0, "", ""},
    /* slot 224: noteheadHalf; centred on the drawing point */
    {0, 0, 5310, 4500, u"\uE0A3", GlyphSize::Cue, 0, "", ""},
    /* slot 225: noteheadBlack; centred on the drawing point */
    {0, 0, 5310, 4500, u"\uE0A4", GlyphSize::Cue, 0, "", ""},
    /* slot 226: noteheadXDoubleWhole; centred on the drawing point */
    {0, 0, 13104, 7440, u"\uE0A6", GlyphSize::Normal, 0, "", ""},
    /* slot 227: noteheadXWhole; centred on the drawing point */
    {0, 0, 9048, 6000, u"\uE0A7", GlyphSize::Normal, 0, "", ""},
    /* slot 228: noteheadXHalf; centred on the drawing point */
    {0, 0, 8016, 6000, u"\uE0A8", GlyphSize::Normal, 0, "", ""},
    /* slot 229: noteheadXBlack; centred on the drawing point */
    {0, 0, 6960, 6000, u"\uE0A9", GlyphSize::Normal, 0, "", ""},
    /* slot 230: noteheadXDoubleWhole; centred on the drawing point */
    {0, 0, 9828, 5580, u"\uE0A6", GlyphSize::Cue, 0, "", ""},
    /* slot 231: noteheadXWhole; centred on the drawing point */
    {0, 0, 6786, 4500, u"\uE0A7", GlyphSize::Cue, 0, "", ""},
    /* slot 232: noteheadXHalf; centred on the drawing point */
    {0, 0, 6012, 4500, u"\uE0A8", GlyphSize::Cue, 0, "", ""},
    /* slot 233: noteheadXBlack; centred on the drawing point */
    {0, 0, 5220, 4500, u"\uE0A9", GlyphSize::Cue, 0, "", ""},
    /* slot 234: flag8thUp; stemUpNW on the stem's left edge at its end (see HangsFromUpStem) */
    {0, -240, 6336, 19656, u"\uE240", GlyphSize::Normal, 0, "", ""},
    /* slot 235: flag16thUp; stemUpNW on the stem's left edge at its end (see HangsFromUpStem) */
    {0, -528, 6696, 19560, u"\uE242", GlyphSize::Normal, 0, "", ""},
    /* slot 236: flag32ndUp; stemUpNW on the stem's left edge at its end (see HangsFromUpStem) */
    {0, 2256, 6288, 23064, u"\uE244", GlyphSize::Normal, 0, "", ""},
    /* slot 237: flag64thUp; stemUpNW on the stem's left edge at its end (see HangsFromUpStem) */
    {0, 7032, 6288, 27811, u"\uE246", GlyphSize::Normal, 0, "", ""},
    /* slot 238: flag128thUp; stemUpNW on the stem's left edge at its end (see HangsFromUpStem) */
    {0, 11400, 6216, 32280, u"\uE248", GlyphSize::Normal, 0, "", ""},
    /* slot 239: flag8thDown; stemDownSW on the stem's left edge at its end */
    {0, 792, 7344, 19743, u"\uE241", GlyphSize::Normal, 0, "", ""},
    /* slot 240: flag16thDown; stemDownSW on the stem's left edge at its end */
    {0, 768, 7008, 19704, u"\uE243", GlyphSize::Normal, 0, "", ""},
    /* slot 241: flag32ndDown; stemDownSW on the stem's left edge at its end */
    {0, -2688, 6576, 23613, u"\uE245", GlyphSize::Normal, 0, "", ""},
    /* slot 242: flag64thDown; stemDownSW on the stem's left edge at its end */
    {0, -7464, 6600, 28512, u"\uE247", GlyphSize::Normal, 0, "", ""},
    /* slot 243: flag128thDown; stemDownSW on the stem's left edge at its end */
    {0, -12456, 6600, 33408, u"\uE249", GlyphSize::Normal, 0, "", ""},
    /* slot 244: none; empty */
    {0, 0, 0, 0, u"", GlyphSize::Normal, 0, "", ""},
    /* slot 245: pictOpen; ink bottom on the drawing point, clear above the up stem's end */
    {0, 0, 6864, 6864, u"\uE7F8", GlyphSize::Normal, 0, "", ""},
    /* slot 246: articAccentAbove; ink bottom on the drawing point, clear above the up stem's end */
    {0, 0, 8136, 5856, u"\uE4A0", GlyphSize::Normal, 0, "", ""},
    /* slot 247: none; empty */
    {0, 0, 0, 0, u"", GlyphSize::Normal, 0, "", ""},
    /* slot 248: pictOpen; ink top on the drawing point */
    {0, 6864, 6864, 6864, u"\uE7F8", GlyphSize::Normal, 0, "", ""},
    /* slot 249: articAccentBelow; ink top on the drawing point */
    {0, 0, 8136, 5856, u"\uE4A1", GlyphSize::Normal, 0, "", ""},
    /* slot 250: tuplet0; baseline on the drawing point */
    {0, 0, 7656, 9192, u"\uE880", GlyphSize::Normal, 0, "", ""},
    /* slot 251: tuplet1; baseline on the drawing point */
    {0, 0, 5904, 8928, u"\uE881", GlyphSize::Normal, 0, "", ""},
    /* slot 252: tuplet2; baseline on the drawing point */
    {0, 0, 7656, 9144, u"\uE882", GlyphSize::Normal, 0, "", ""},
    /* slot 253: tuplet3; baseline on the drawing point */
    {0, 0, 7104, 9192, u"\uE883", GlyphSize::Normal, 0, "", ""},
    /* slot 254: tuplet4; baseline on the drawing point */
    {0, 0, 7272, 8928, u"\uE884", GlyphSize::Normal, 0, "", ""},
    /* slot 255: tuplet5; baseline on the drawing point */
    {0, 0, 7608, 9144, u"\uE885", GlyphSize::Normal, 0, "", ""},
    /* slot 256: tuplet6; baseline on the drawing point */
    {0, 0, 7296, 9192, u"\uE886", GlyphSize::Normal, 0, "", ""},
    /* slot 257: tuplet7; baseline on the drawing point */
    {0, 0, 7272, 9024, u"\uE887", GlyphSize::Normal, 0, "", ""},
    /* slot 258: tuplet8; baseline on the drawing point */
    {0, 0, 7512, 9192, u"\uE888", GlyphSize::Normal, 0, "", ""},
    /* slot 259: tuplet9; baseline on the drawing point */
    {0, 0, 7296, 9192, u"\uE889", GlyphSize::Normal, 0, "", ""},
    /* slot 260: fingering0; baseline on the drawing point */
    {0, 0, 6120, 6048, u"\uED10", GlyphSize::Normal, 0, "", ""},
    /* slot 261: fingering1; baseline on the drawing point */
    {0, 0, 3768, 6096, u"\uED11", GlyphSize::Normal, 0, "", ""},
    /* slot 262: fingering2; baseline on the drawing point */
    {0, 0, 5808, 6144, u"\uED12", GlyphSize::Normal, 0, "", ""},
    /* slot 263: fingering3; baseline on the drawing point */
    {0, 0, 5400, 6048, u"\uED13", GlyphSize::Normal, 0, "", ""},
    /* slot 264: fingering4; baseline on the drawing point */
    {0, 0, 5664, 6048, u"\uED14", GlyphSize::Normal, 0, "", ""},
    /* slot 265: fingering5; baseline on the drawing point */
    {0, 0, 5400, 6192, u"\uED15", GlyphSize::Normal, 0, "", ""},
    /* slot 266: fingering6; baseline on the drawing point */
    {0, 0, 5688, 6000, u"\uED24", GlyphSize::Normal, 0, "", ""},
    /* slot 267: fingering7; baseline on the drawing point */
    {0, 0, 5808, 5880, u"\uED25", GlyphSize::Normal, 0, "", ""},
    /* slot 268: fingering8; baseline on the drawing point */
    {0, 0, 5544, 6024, u"\uED26", GlyphSize::Normal, 0, "", ""},
    /* slot 269: fingering9; baseline on the drawing point */
    {0, 0, 5640, 6000, u"\uED27", GlyphSize::Normal, 0, "", ""},
    /* slot 270: fingering0; baseline on the drawing point */
    {0, 0, 6120, 6048, u"\uED10", GlyphSize::Normal, 0, "", ""},
    /* slot 271: fingering1; baseline on the drawing point */
    {0, 0, 3768, 6096, u"\uED11", GlyphSize::Normal, 0, "", ""},
    /* slot 272: fingering2; baseline on the drawing point */
    {0, 0, 5808, 6144, u"\uED12", GlyphSize::Normal, 0, "", ""},
    /* slot 273: fingering3; baseline on the drawing point */
    {0, 0, 5400, 6048, u"\uED13", GlyphSize::Normal, 0, "", ""},
    /* slot 274: fingering4; baseline on the drawing point */
    {0, 0, 5664, 6048, u"\uED14", GlyphSize::Normal, 0, "", ""},
    /* slot 275: fingering5; baseline on the drawing point */
    {0, 0, 5400, 6192, u"\uED15", GlyphSize::Normal, 0, "", ""},
    /* slot 276: fingering6; baseline on the drawing point */
    {0, 0, 5688, 6000, u"\uED24", GlyphSize::Normal, 0, "", ""},
    /* slot 277: fingering7; baseline on the drawing point */
    {0, 0, 5808, 5880, u"\uED25", GlyphSize::Normal, 0, "", ""},
    /* slot 278: fingering8; baseline on the drawing point */
    {0, 0, 5544, 6024, u"\uED26", GlyphSize::Normal, 0, "", ""},
    /* slot 279: fingering9; baseline on the drawing point */
    {0, 0, 5640, 6000, u"\uED27", GlyphSize::Normal, 0, "", ""},
    /* slot 280: tuplet0; ink top on the drawing point */
    {0, 9192, 7656, 9192, u"\uE880", GlyphSize::Normal, 0, "", ""},
    /* slot 281: tuplet1; ink top on the drawing point */
    {0, 8928, 5904, 8928, u"\uE881", GlyphSize::Normal, 0, "", ""},
    /* slot 282: tuplet2; ink top on the drawing point */
    {0, 9144, 7656, 9144, u"\uE882", GlyphSize::Normal, 0, "", ""},
    /* slot 283: tuplet3; ink top on the drawing point */
    {0, 9192, 7104, 9192, u"\uE883", GlyphSize::Normal, 0, "", ""},
    /* slot 284: tuplet4; ink top on the drawing point */
    {0, 8928, 7272, 8928, u"\uE884", GlyphSize::Normal, 0, "", ""},
    /* slot 285: tuplet5; ink top on the drawing point */
    {0, 9144, 7608, 9144, u"\uE885", GlyphSize::Normal, 0, "", ""},
    /* slot 286: tuplet6; ink top on the drawing point */
    {0, 9192, 7296, 9192, u"\uE886", GlyphSize::Normal, 0, "", ""},
    /* slot 287: tuplet7; ink top on the drawing point */
    {0, 9024, 7272, 9024, u"\uE887", GlyphSize::Normal, 0, "", ""},
    /* slot 288: tuplet8; ink top on the drawing point */
    {0, 9192, 7512, 9192, u"\uE888", GlyphSize::Normal, 0, "", ""},
    /* slot 289: tuplet9; ink top on the drawing point */
    {0, 9192, 7296, 9192, u"\uE889", GlyphSize::Normal, 0, "", ""},
    /* slot 290: tuplet1 + tuplet0; ink top on the drawing point */
    {0, 9192, 13560, 9192, u"\uE881\uE880", GlyphSize::Normal, 0, "", ""},
    /* slot 291: tuplet1 + tuplet1; ink top on the drawing point */
    {0, 8928, 11808, 8928, u"\uE881\uE881", GlyphSize::Normal, 0, "", ""},
    /* slot 292: tuplet1 + tuplet2; ink top on the drawing point */
    {0, 9144, 13560, 9144, u"\uE881\uE882", GlyphSize::Normal, 0, "", ""},
    /* slot 293: tuplet1 + tuplet3; ink top on the drawing point */
    {0, 9192, 13008, 9192, u"\uE881\uE883", GlyphSize::Normal, 0, "", ""},
    /* slot 294: tuplet1 + tuplet4; ink top on the drawing point */
    {0, 8928, 13176, 8928, u"\uE881\uE884", GlyphSize::Normal, 0, "", ""},
    /* slot 295: tuplet1 + tuplet5; ink top on the drawing point */
    {0, 9144, 13512, 9144, u"\uE881\uE885", GlyphSize::Normal, 0, "", ""},
    /* slot 296: tuplet1 + tuplet6; ink top on the drawing point */
    {0, 9192, 13200, 9192, u"\uE881\uE886", GlyphSize::Normal, 0, "", ""},
    /* slot 297: tuplet1 + tuplet7; ink top on the drawing point */
    {0, 9024, 13176, 9024, u"\uE881\uE887", GlyphSize::Normal, 0, "", ""},
    /* slot 298: tuplet1 + tuplet8; ink top on the drawing point */
    {0, 9192, 13416, 9192, u"\uE881\uE888", GlyphSize::Normal, 0, "", ""},
    /* slot 299: tuplet1 + tuplet9; ink top on the drawing point */
    {0, 9192, 13200, 9192, u"\uE881\uE889", GlyphSize::Normal, 0, "", ""},
    /* slot 300: tuplet2 + tuplet0; ink top on the drawing point */
    {0, 9192, 15312, 9192, u"\uE882\uE880", GlyphSize::Normal, 0, "", ""},
    /* slot 301: tuplet2 + tuplet1; ink top on the drawing point */
    {0, 9144, 13560, 9144, u"\uE882\uE881", GlyphSize::Normal, 0, "", ""},
    /* slot 302: tuplet2 + tuplet2; ink top on the drawing point */
    {0, 9144, 15312, 9144, u"\uE882\uE882", GlyphSize::Normal, 0, "", ""},
    /* slot 303: tuplet2 + tuplet3; ink top on the drawing point */
    {0, 9192, 14760, 9192, u"\uE882\uE883", GlyphSize::Normal, 0, "", ""},
    /* slot 304: tuplet2 + tuplet4; ink top on the drawing point */
    {0, 9144, 14928, 9144, u"\uE882\uE884", GlyphSize::Normal, 0, "", ""},
    /* slot 305: tuplet2 + tuplet5; ink top on the drawing point */
    {0, 9192, 15264, 9192, u"\uE882\uE885", GlyphSize::Normal, 0, "", ""},
    /* slot 306: tuplet2 + tuplet6; ink top on the drawing point */
    {0, 9192, 14952, 9192, u"\uE882\uE886", GlyphSize::Normal, 0, "", ""},
    /* slot 307: tuplet2 + tuplet7; ink top on the drawing point */
    {0, 9144, 14928, 9144, u"\uE882\uE887", GlyphSize::Normal, 0, "", ""},
    /* slot 308: tuplet2 + tuplet8; ink top on the drawing point */
    {0, 9192, 15168, 9192, u"\uE882\uE888", GlyphSize::Normal, 0, "", ""},
    /* slot 309: tuplet2 + tuplet9; ink top on the drawing point */
    {0, 9192, 14952, 9192, u"\uE882\uE889", GlyphSize::Normal, 0, "", ""},
    /* slot 310: tuplet3 + tuplet0; ink top on the drawing point */
    {0, 9192, 14760, 9192, u"\uE883\uE880", GlyphSize::Normal, 0, "", ""},
    /* slot 311: tuplet3 + tuplet1; ink top on the drawing point */
    {0, 9192, 13008, 9192, u"\uE883\uE881", GlyphSize::Normal, 0, "", ""},
    /* slot 312: tuplet3 + tuplet2; ink top on the drawing point */
    {0, 9192, 14760, 9192, u"\uE883\uE882", GlyphSize::Normal, 0, "", ""},
    /* slot 313: fingering0; centred on the string (the handler's point is 4000 below it) */
    {0, -1000, 6120, 6048, u"\uED10", GlyphSize::Normal, 0, "", ""},
    /* slot 314: fingering1; centred on the string (the handler's point is 4000 below it) */
    {0, -1000, 3768, 6096, u"\uED11", GlyphSize::Normal, 0, "", ""},
    /* slot 315: fingering2; centred on the string (the handler's point is 4000 below it) */
    {0, -1000, 5808, 6144, u"\uED12", GlyphSize::Normal, 0, "", ""},
    /* slot 316: fingering3; centred on the string (the handler's point is 4000 below it) */
    {0, -1000, 5400, 6048, u"\uED13", GlyphSize::Normal, 0, "", ""},
    /* slot 317: fingering4; centred on the string (the handler's point is 4000 below it) */
    {0, -1000, 5664, 6048, u"\uED14", GlyphSize::Normal, 0, "", ""},
    /* slot 318: fingering5; centred on the string (the handler's point is 4000 below it) */
    {0, -1000, 5400, 6192, u"\uED15", GlyphSize::Normal, 0, "", ""},
    /* slot 319: fingering6; centred on the string (the handler's point is 4000 below it) */
    {0, -1000, 5688, 6000, u"\uED24", GlyphSize::Normal, 0, "", ""},
    /* slot 320: fingering7; centred on the string (the handler's point is 4000 below it) */
    {0, -1000, 5808, 5880, u"\uED25", GlyphSize::Normal, 0, "", ""},
    /* slot 321: fingering8; centred on the string (the handler's point is 4000 below it) */
    {0, -1000, 5544, 6024, u"\uED26", GlyphSize::Normal, 0, "", ""},
    /* slot 322: fingering9; centred on the string (the handler's point is 4000 below it) */
    {0, -1000, 5640, 6000, u"\uED27", GlyphSize::Normal, 0, "", ""},
    /* slot 323: 4stringTabClef; centred on the drawing point */
    {0, 0, 6504, 24288, u"\uE06E", GlyphSize::Normal, 0, "", ""},
    /* slot 324: 4stringTabClef; centred on the drawing point */
    {0, 0, 6504, 24288, u"\uE06E", GlyphSize::Normal, 0, "", ""},
    /* slot 325: 6stringTabClef; centred on the drawing point */
    {0, 0, 9816, 36288, u"\uE06D", GlyphSize::Normal, 0, "", ""},
    /* slot 326: graceNoteAcciaccaturaStemUp; centred on the drawing point */
    {0, 0, 8568, 14568, u"\uE560", GlyphSize::Normal, 0, "", ""},
    /* slot 327: noteheadBlack; centred on the drawing point */
    {0, 0, 5310, 4500, u"\uE0A4", GlyphSize::Cue, 0, "", ""},
    /* slot 328: noteQuarterUp; centred on the drawing point */
    {0, 0, 5976, 18288, u"\uE1D5", GlyphSize::Cue, 0, "", ""},
    /* slot 329: graceNoteAppoggiaturaStemUp; centred on the drawing point */
    {0, 0, 7752, 14568, u"\uE562", GlyphSize::Normal, 0, "", ""},
    /* slot 330: graceNoteAppoggiaturaStemUp; centred on the drawing point */
    {0, 0, 7752, 14568, u"\uE562", GlyphSize::Normal, 0, "", ""},
    /* slot 331: none; centred on the drawing point */
    {0, 0, 0, 0, u"", GlyphSize::Normal, 0, "", ""},
}};

// Slot -> record (slots 1, 122-124, 132-134 and 332-336 share records).
constexpr std::array<uint16_t, kGlyphSlotCount> kSlotRecord{
    0, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32, 33, 34, 35, 36, 37, 38, 39, 40, 41, 42, 43, 44, 45, 46, 47, 48, 49, 50, 51, 52, 53, 54, 55, 56, 57, 58, 59, 60, 61, 62, 63, 64, 65, 66, 67, 68, 69, 70, 71, 72, 73, 74, 75, 76, 77, 78, 79, 80, 81, 82, 83, 84, 85, 86, 87, 88, 89, 90, 91, 92, 93, 94, 95, 96, 97, 98, 99, 100, 101, 102, 103, 104, 105, 106, 107, 108, 109, 110, 111, 112, 113, 114, 115, 116, 117, 118, 119, 120, 119, 120, 121, 121, 122, 123, 124, 125, 126, 127, 126, 127, 128, 128, 129, 130, 131, 132, 133, 134, 135, 136, 137, 138, 139, 140, 141, 142, 143, 144, 145, 146, 147, 148, 149, 150, 151, 152, 153, 154, 155, 156, 157, 158, 159, 160, 161, 162, 163, 164, 165, 166, 167, 168, 169, 170, 171, 172, 173, 174, 175, 176, 177, 178, 179, 180, 181, 182, 183, 184, 185, 186, 187, 188, 189, 190, 191, 192, 193, 194, 195, 196, 197, 198, 199, 200, 201, 202, 203, 204, 205, 206, 207, 208, 209, 210, 211, 212, 213, 214, 215, 216, 217, 218, 219, 220, 221, 222, 223, 224, 225, 226, 227, 228, 229, 230, 231, 232, 233, 234, 235, 236, 237, 238, 239, 240, 241, 242, 243, 244, 245, 246, 247, 248, 249, 250, 251, 252, 253, 254, 255, 256, 257, 258, 259, 260, 261, 262, 263, 264, 265, 266, 267, 268, 269, 270, 271, 272, 273, 274, 275, 276, 277, 278, 279, 280, 281, 282, 283, 284, 285, 286, 287, 288, 289, 290, 291, 292, 293, 294, 295, 296, 297, 298, 299, 300, 301, 302, 303, 304, 305, 306, 307, 308, 309, 310, 311, 312, 313, 314, 315, 316, 317, 318, 319, 320, 321, 322, 323, 324, 204, 205, 206, 207, 208};

static_assert([] {
  for (uint16_t r : kSlotRecord)
    if (r >= kGlyphDefs.size()) return false;
  for (const GlyphDef& d : kGlyphDefs)
    if (d.glyphs.size() > 11) return false;
  return true;
}());

constexpr GlyphDef kEmptyGlyph{0, 0, 0, 0, u"", GlyphSize::Normal, 0, "", ""};

constexpr RehearsalGlyph kNumberLetter(std::string_view text) { return {0, -5000, 0, 0, text}; }

constexpr std::array<RehearsalGlyph, 58> kRehearsalLetters{
    kNumberLetter("0"), kNumberLetter("1"), kNumberLetter("2"),
    kNumberLetter("A"), kNumberLetter("B"), kNumberLetter("C"), kNumberLetter("D"), kNumberLetter("E"),
    kNumberLetter("F"), kNumberLetter("G"), kNumberLetter("H"), kNumberLetter("I"), kNumberLetter("J"),
    kNumberLetter("K"), kNumberLetter("L"), kNumberLetter("M"), kNumberLetter("N"), kNumberLetter("O"),
    kNumberLetter("P"), kNumberLetter("Q"), kNumberLetter("R"), kNumberLetter("S"), kNumberLetter("T"),
    kNumberLetter("U"), kNumberLetter("V"), kNumberLetter("W"), kNumberLetter("X"), kNumberLetter("Y"),
    kNumberLetter("Z"),
    kNumberLetter("5"), kNumberLetter("6"), kNumberLetter("7"),
    kNumberLetter("a"), kNumberLetter("b"), kNumberLetter("c"), kNumberLetter("d"), kNumberLetter("e"),
    kNumberLetter("f"), kNumberLetter("g"), kNumberLetter("h"), kNumberLetter("i"), kNumberLetter("j"),
    kNumberLetter("k"), kNumberLetter("l"), kNumberLetter("m"), kNumberLetter("n"), kNumberLetter("o"),
    kNumberLetter("p"), kNumberLetter("q"), kNumberLetter("r"), kNumberLetter("s"), kNumberLetter("t"),
    kNumberLetter("u"), kNumberLetter("v"), kNumberLetter("w"), kNumberLetter("x"), kNumberLetter("y"),
    kNumberLetter("z"),
};
// Entries 58-71 all refer to this one record.
constexpr RehearsalGlyph kRehearsalTail{0, 0, 0, 0, "t"};
constexpr RehearsalGlyph kRehearsalEmpty{0, 0, 0, 0, ""};

}  // namespace

const GlyphDef& GlyphDefFor(GlyphSlot slot) {
  if (slot < 0 || slot >= kGlyphSlotCount) return kEmptyGlyph;
  return kGlyphDefs[kSlotRecord[static_cast<size_t>(slot)]];
}

const RehearsalGlyph& RehearsalGlyphFor(int32_t index) {
  if (index < 0 || index >= kRehearsalGlyphCount) return kRehearsalEmpty;
  if (index >= static_cast<int32_t>(kRehearsalLetters.size())) return kRehearsalTail;
  return kRehearsalLetters[static_cast<size_t>(index)];
}

}  // namespace melodar::render

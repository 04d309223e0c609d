# Tone names of the tone tables, as text. gen_tone_tables.py turns them into the CP932 data file.
import re


def _words(text):
    # Only ASCII blanks separate names: the full-width space belongs to them.
    return re.split(r"[ \n]+", text)


# General MIDI Level 1, program order.
GM_JA = _words("""グランド・ピアノ ブライト・ピアノ エレクトリック・グランド ホンキートンク・ピアノ
エレクトリック・ピアノ　１ エレクトリック・ピアノ　２ ハープシコード クラビネット
チェレスタ グロッケンスピエル オルゴール ビブラフォン マリンバ シロフォン チューブラ・ベル ダルシマー
ドローバー・オルガン パーカッシブ・オルガン ロック・オルガン チャーチ・オルガン リード・オルガン
アコーディオン ハーモニカ タンゴ・アコーディオン
ナイロン弦ギター スチール弦ギター ジャズ・ギター クリーン・ギター ミュート・ギター
オーバードライブ・ギター ディストーション・ギター ギター・ハーモニクス
ウッド・ベース フィンガー・ベース ピック・ベース フレットレス・ベース スラップ・ベース　１
スラップ・ベース　２ シンセ・ベース　１ シンセ・ベース　２
バイオリン ビオラ チェロ コントラバス トレモロ・ストリングス ピチカート・ストリングス ハープ ティンパニ
ストリングス　１ ストリングス　２ シンセ・ストリングス　１ シンセ・ストリングス　２ クワイア・アー
ボイス・ウー シンセ・ボイス オーケストラ・ヒット
トランペット トロンボーン チューバ ミュート・トランペット フレンチ・ホルン ブラス・セクション
シンセ・ブラス　１ シンセ・ブラス　２
ソプラノ・サックス アルト・サックス テナー・サックス バリトン・サックス オーボエ イングリッシュ・ホルン
バスーン クラリネット
ピッコロ フルート リコーダー パン・フルート ボトル・ブロー 尺八 口笛 オカリナ
矩形波リード ノコギリ波リード カリオペ・リード チフ・リード チャランゴ・リード ボイス・リード ５度リード
ベース＆リード
ニューエイジ・パッド ウォーム・パッド ポリシンセ・パッド クワイア・パッド ボウド・パッド
メタリック・パッド ハロー・パッド スウィープ・パッド
レイン サウンドトラック クリスタル アトモスフィア ブライトネス ゴブリン エコー ＳＦ
シタール バンジョー 三味線 琴 カリンバ バグパイプ フィドル シャナイ
ティンクル・ベル アゴゴ スチール・ドラム ウッド・ブロック 太鼓 メロディック・タム シンセ・ドラム
リバース・シンバル
ギター・フレット・ノイズ ブレス・ノイズ 海岸 鳥のさえずり 電話のベル ヘリコプター 拍手 銃声""".strip())

GM_TEST_KEYS = {9: 84, 14: 72, 22: 72, 42: 48, 43: 36, 47: 48, 58: 36, 67: 48, 70: 48, 71: 72, 72: 84,
                73: 72, 74: 72, 75: 72, 76: 72, **{p: 36 for p in range(32, 40)}}

GM_FAMILIES = ["ピアノ", "クロマチック", "オルガン", "ギター", "ベース", "ストリングス", "アンサンブル", "ブラス",
               "リード", "パイプ", "シンセ・リード", "シンセ・パッド", "シンセ・エフェクト", "エスニック",
               "パーカッシブ", "サウンド・エフェクト"]

# English short names, for the SC-88Pro entries.
GM_EN = """Piano|Bright Piano|El.Grand|Honky-tonk|E.Piano 1|E.Piano 2|Harpsichord|Clav|Celesta|Glockenspiel|
Music Box|Vibraphone|Marimba|Xylophone|Tubular Bell|Santur|Organ 1|Organ 2|Organ 3|Church Organ|Reed Organ|
Accordion|Harmonica|Bandoneon|Nylon Gt.|Steel Gt.|Jazz Gt.|Clean Gt.|Muted Gt.|Overdrive Gt|Dist. Gt.|
Gt.Harmonics|Acoustic Bs.|Fingered Bs.|Picked Bs.|Fretless Bs.|Slap Bass 1|Slap Bass 2|Synth Bass 1|
Synth Bass 2|Violin|Viola|Cello|Contrabass|Tremolo Str.|Pizzicato|Harp|Timpani|Strings|Slow Strings|
Syn.Strings1|Syn.Strings2|Choir Aahs|Voice Oohs|SynVox|Orch. Hit|Trumpet|Trombone|Tuba|Muted Trumpet|
French Horn|Brass|Synth Brass1|Synth Brass2|Soprano Sax|Alto Sax|Tenor Sax|Baritone Sax|Oboe|English Horn|
Bassoon|Clarinet|Piccolo|Flute|Recorder|Pan Flute|Bottle Blow|Shakuhachi|Whistle|Ocarina|Square Lead|
Saw Lead|Calliope|Chiffer Lead|Charang|Solo Vox|5th Saw|Bass & Lead|Fantasia|Warm Pad|Polysynth|
Space Voice|Bowed Glass|Metal Pad|Halo Pad|Sweep Pad|Ice Rain|Soundtrack|Crystal|Atmosphere|Brightness|
Goblin|Echo Drops|Star Theme|Sitar|Banjo|Shamisen|Koto|Kalimba|Bagpipe|Fiddle|Shanai|Tinkle Bell|Agogo|
Steel Drums|Woodblock|Taiko|Melo. Tom|Synth Drum|Reverse Cym.|Gt.FretNoise|Breath Noise|Seashore|Bird|
Telephone|Helicopter|Applause|Gun Shot""".replace("\n", "").split("|")

# GS basic set: the capital tone of each program, then the variations (program, bank MSB, name).
GS_CAPITALS = _words("""ピアノ　１ ピアノ　２ ピアノ　３ ホンキートンク エレピ　１ エレピ　２ ハープシコード クラビ
チェレスタ グロッケンシュピール オルゴール ビブラホン マリンバ シロホン チューブラー・ベル サンタール
オルガン　１ オルガン　２ オルガン　３ チャーチ・オルガン　１ リード・オルガン アコーディオン　フレンチ
ハーモニカ バンドネオン
ナイロン弦ギター スチール弦ギター ジャズ・ギター クリーン・ギター ミュート・ギター
オーバードライブ・ギター ディストーション・ギター ギター・ハーモニクス
ウッド・ベース フィンガー・ベース ピック・ベース フレットレス・ベース スラップ・ベース　１
スラップ・ベース　２ シンセ・ベース　１ シンセ・ベース　２
バイオリン ビオラ チェロ コントラバス トレモロ・ストリングス ピチカート・ストリングス ハープ ティンパニ
ストリングス スロー・ストリングス シンセ・ストリングス　１ シンセ・ストリングス　２ クワイア・アー
ボイス・ウー シンセ・ボイス オーケストラ・ヒット
トランペット トロンボーン チューバ ミュート・トランペット フレンチ・ホルン ブラス　１ シンセ・ブラス　１
シンセ・ブラス　２
ソプラノ・サックス アルト・サックス テナー・サックス バリトン・サックス オーボエ イングリッシュ・ホルン
バスーン クラリネット
ピッコロ フルート リコーダー パン・フルート ボトル・ブロー 尺八 口笛 オカリナ
矩形波 ノコギリ波 シンセ・カリオペ チフ・リード チャランゴ ソロ・ボックス ５度ノコギリ波 ベース＆リード
ファンタジア ウォーム・パッド ポリシンセ スペース・ボイス ボウド・グラス メタル・パッド ハロー・パッド
スウィープ・パッド
アイス・レイン サウンドトラック クリスタル アトモスフィア ブライトネス ゴブリン エコー・ドロップ
スター・テーマ
シタール バンジョー 三味線 琴 カリンバ バグパイプ フィドル シャナイ
ティンクル・ベル アゴゴ スチール・ドラム ウッド・ブロック 太鼓 メロディック・タム　１ シンセ・ドラム
リバース・シンバル
ギター・フレット・ノイズ ブレス・ノイズ 海岸 鳥 電話　１ ヘリコプター 拍手 銃声""".strip())

GS_VARIATIONS = """0 8 ピアノ　１Ｗ|0 16 ピアノ　１Ｄ|1 8 ピアノ　２Ｗ|2 8 ピアノ　３Ｗ|3 8 ホンキートンクＷ|
4 8 デチューン・エレピ　１|4 16 エレピ　１Ｗ|4 24 ６０年代エレピ|5 8 デチューン・エレピ　２|5 16 エレピ　２Ｗ|
6 8 カップルド・ハープシコード|6 16 ハープシコードＷ|6 24 ハープシコードＯ|
11 8 ビブラホンＷ|12 8 マリンバＷ|14 8 チャーチ・ベル|14 9 カリヨン|
16 8 デチューン・オルガン　１|16 16 ６０年代オルガン　１|16 32 オルガン　４|17 8 デチューン・オルガン　２|
17 32 オルガン　５|19 8 チャーチ・オルガン　２|19 16 チャーチ・オルガン　３|21 8 アコーディオン　イタリア|
24 8 ウクレレ|24 16 ナイロン弦ギターＯ|24 32 ナイロン弦ギター　２|25 8 １２弦ギター|25 16 マンドリン|
26 8 ハワイアン・ギター|27 8 コーラス・ギター|28 8 ファンク・ギター|28 16 ファンク・ギター　２|
30 8 フィードバック・ギター|31 8 ギター・フィードバック|
38 1 シンセ・ベース　１０１|38 8 シンセ・ベース　３|39 8 シンセ・ベース　４|39 16 ラバー・ベース|40 8 スロー・バイオリン|
48 8 オーケストラ|50 8 シンセ・ストリングス　３|52 32 クワイア・アー　２|
57 1 トロンボーン　２|60 1 フレンチ・ホルン　２|61 8 ブラス　２|62 8 シンセ・ブラス　３|62 16 アナログ・ブラス　１|
63 8 シンセ・ブラス　４|63 16 アナログ・ブラス　２|
80 1 矩形波　２|80 8 サイン波|81 1 ノコギリ波　２|81 8 ドクター・ソロ|
98 1 シンセ・マレット|102 1 エコー・ベル|102 2 エコー・パン|104 1 シタール　２|107 8 大正琴|
115 8 カスタネット|116 8 コンサート・バスドラム|117 8 メロディック・タム　２|118 8 ８０８タム|
118 9 エレキ・パーカッション|
120 1 ギター・カッティング・ノイズ|120 2 ストリング・スラップ|121 1 フルート・キー・クリック|
122 1 雨|122 2 雷|122 3 風|122 4 小川|122 5 泡|123 1 犬|123 2 馬のギャロップ|123 3 鳥　２|
124 1 電話　２|124 2 ドアのきしみ|124 3 ドア|124 4 スクラッチ|124 5 ウィンド・チャイム|
125 1 自動車のエンジン|125 2 自動車の停止|125 3 自動車の通過|125 4 自動車の衝突|125 5 サイレン|125 6 列車|
125 7 ジェット機|125 8 宇宙船|125 9 バースト・ノイズ|
126 1 笑い声|126 2 悲鳴|126 3 パンチ|126 4 心臓の鼓動|126 5 足音|127 1 マシンガン|127 2 レーザー銃|127 3 爆発"""

GS_CAPTIONS = ["ピアノ／ハープシコード", "ビブラホン／ベル", "オルガン／ハーモニカ", "ギター／マンドリン", "ベース",
               "バイオリン／ストリングス", "オーケストラ／コーラス", "トランペット／ブラス", "サックス／クラリネット",
               "フルート／リコーダー", "シンセサイザー　１", "シンセサイザー　２", "シンセ　エフェクト", "民族楽器",
               "打楽器", "効果音", "MT-32 Compatible Tones"]
# Entries per group: basic and SC-88 together, SC-88Pro.
GS_COUNTS = [(26, 13), (18, 5), (30, 19), (34, 21), (31, 45), (11, 9), (29, 34), (27, 24), (11, 9), (9, 13),
             (30, 50), (21, 22), (42, 34), (22, 15), (28, 19), (49, 24)]

# The MT-32-compatible set (group 16), programs 0-127.
MT_NAMES = _words("""ピアノ　１ ピアノ　２ ピアノ　３ エレピ　１ エレピ　２ エレピ　３ エレピ　４ ホンキートンク
エレキ・オルガン　１ エレキ・オルガン　２ エレキ・オルガン　３
エレキ・オルガン　４ パイプ・オルガン　１ パイプ・オルガン　２ パイプ・オルガン　３ アコーディオン
ハープシコード　１ ハープシコード　２ ハープシコード　３ クラビ　１ クラビ　２ クラビ　３ チェレスタ　１
チェレスタ　２ シンセ・ブラス　１ シンセ・ブラス　２ シンセ・ブラス　３ シンセ・ブラス　４
シンセ・ベース　１ シンセ・ベース　２ シンセ・ベース　３ シンセ・ベース　４
ファンタジー ハーモ・パン コラール グラス サウンドトラック アトモスフィア ウォーム・ベル ファニー・ボックス
エコー・ベル アイス・レイン オーボエ２００１ エコー・パン ドクター・ソロ スクール・デイズ ベルシンガー
矩形波 ストリングス　１ ストリングス　２ ストリングス　３ ピチカート バイオリン　１ バイオリン　２
チェロ　１ チェロ　２ コントラバス ハープ　１ ハープ　２ ギター　１ ギター　２ エレキ・ギター　１
エレキ・ギター　２ シタール ウッド・ベース　１ ウッド・ベース　２ エレキ・ベース　１ エレキ・ベース　２
スラップ・ベース　１ スラップ・ベース　２ フレットレス　１ フレットレス　２ フルート　１ フルート　２
ピッコロ　１ ピッコロ　２ リコーダー パン・パイプ サックス　１ サックス　２ サックス　３ サックス　４
クラリネット　１ クラリネット　２ オーボエ イングリッシュ・ホルン バスーン ハーモニカ トランペット　１
トランペット　２ トロンボーン　１ トロンボーン　２ フレンチ・ホルン　１ フレンチ・ホルン　２ チューバ
ブラス　１ ブラス　２ ビブラホン　１ ビブラホン　２ シンセ・マレット ウィンド・ベル グロッケン
チューブラー・ベル シロホン マリンバ 琴 笙 尺八 口笛　１ 口笛　２ ボトル・ブロー ブレス・パイプ ティンパニ
メロディック・タム ディープ・スネア エレキ・パーカス　１ エレキ・パーカス　２ 太鼓 太鼓リム
シンバル カスタネット トライアングル オーケストラ・ヒット 電話 鳥のさえずり ワン・ノート・ジャム
ウォーター・ベル ジャングル・チューン""".strip())

MT_TEST_KEYS = {**{p: 72 for p in (23, 35, 61, 72, 73, 82, 83, 87, 99, 102, 107)},
                **{p: 36 for p in (28, 29, 30, 31, 56, 64, 65, 66, 67, 68, 69, 70, 71, 94)},
                **{p: 48 for p in (54, 55, 86, 112, 113)}, **{p: 84 for p in (74, 75, 101)}}

# XG voices: abbreviated names of the capital voices, program order.
XG_ABBR = """GrandPno|BritePno|E.Grand|HnkyTonk|E.Piano1|E.Piano2|Harpsi.|Clavi.|Celesta|Glocken|MusicBox|Vibes|
Marimba|Xylophon|TubulBel|Dulcimer|DrawOrgn|PercOrgn|RockOrgn|ChrchOrg|ReedOrgn|Acordion|Harmnica|TangoAcd|
NylonGtr|SteelGtr|Jazz Gtr|CleanGtr|Mute Gtr|Ovrdrive|Dist.Gtr|GtrHarmo|Aco.Bass|FngrBass|PickBass|Fretless|
SlapBas1|SlapBas2|SynBass1|SynBass2|Violin|Viola|Cello|Contrabs|Trem.Str|Pizz.Str|Harp|Timpani|Strings1|
Strings2|Syn Str1|Syn Str2|ChoirAah|VoiceOoh|SynVoice|Orch.Hit|Trumpet|Trombone|Tuba|Mute Trp|Fr. Horn|
BrasSect|SynBras1|SynBras2|SprnoSax|Alto Sax|TenorSax|Bari.Sax|Oboe|Eng.Horn|Bassoon|Clarinet|Piccolo|Flute|
Recorder|PanFlute|Bottle|Shakhchi|Whistle|Ocarina|SquareLd|Saw.Lead|CaliopLd|Chiff Ld|CharanLd|Voice Ld|
Fifth Ld|Bass &Ld|NewAgePd|Warm Pad|PolySyPd|ChoirPad|BowedPad|MetalPad|Halo Pad|SweepPad|Rain|SoundTrk|
Crystal|Atmosphr|Bright|Goblin|Echoes|Sci-Fi|Sitar|Banjo|Shamisen|Koto|Kalimba|Bagpipe|Fiddle|Shanai|
TnklBell|Agogo|SteelDrm|WoodBlok|TaikoDrm|MelodTom|Syn Drum|RevCymbl|FretNoiz|BrthNoiz|Seashore|Tweet|
Telphone|Helicptr|Applause|Gunshot""".replace("\n", "").split("|")

XG_GROUPS = [("Piano", range(0, 8), 181), ("Chromatic", range(8, 9), 7), ("Percussion", range(9, 16), 41),
             ("Organ", range(16, 24), 80), ("Guitar", range(24, 32), 102), ("Bass", range(32, 40), 125),
             ("Strings", range(40, 48), 27), ("Ensemble", range(48, 56), 97), ("Brass", range(56, 64), 81),
             ("Reed", range(64, 72), 38), ("Pipe", range(72, 80), 23), ("Synth Lead", range(80, 88), 93),
             ("Synth Pad", range(88, 96), 49), ("Synth Effects", range(96, 104), 77),
             ("Ethnic", range(104, 112), 28), ("Percussive", range(112, 120), 38),
             ("Sound Effects", range(120, 128), 8)]
# Tones that must have no entry.
XG_ABSENT = {(0, 0, 2)}
XG_TAG_COUNTS = {"XG": 477, "MU80": 58, "MU90": 52, "MU100": 508}
# (program, MSB, LSB): name, tag
XG_FIXED = {(0, 0, 0): ("GrandPno", "XG"), (0, 0, 1): ("GrndPnoK", "XG"), (0, 0, 64): ("ConGrnd", "MU100"),
            (0, 48, 0): ("MtdClavi", "MU100"), (0, 64, 0): ("CuttngNz", "XG"), (2, 64, 0): ("DstCutNz", "MU80"),
            (8, 0, 0): ("Celesta", "XG")}

GS_DRUM_SETS = [("スタンダ－ド･セット１", 0, 0, 0), ("スタンダ－ド･セット２[SC-88]", 0, 2, 1), ("ルーム･セット", 0, 0, 8),
                ("パワー･セット", 0, 0, 16), ("エレクトロニック･セット", 0, 0, 24), ("ＴＲ－８０８／９０９･セット", 0, 0, 25),
                ("ダンス･セット　　　　[SC-88]", 0, 2, 26), ("STANDARD 3        [SC-88Pro]", 0, 3, 2),
                ("HIP HOP           [SC-88Pro]", 0, 3, 9), ("JUNGLE            [SC-88Pro]", 0, 3, 10),
                ("TECHNO            [SC-88Pro]", 0, 3, 11), ("CR-78             [SC-88Pro]", 0, 3, 27),
                ("ジャズ･セット", 0, 0, 32), ("ブラシ･セット", 0, 0, 40), ("オーケストラ･セット", 0, 0, 48),
                ("エスニック･セット　　[SC-88]", 0, 2, 49), ("キック＆スネア･セット[SC-88]", 0, 2, 50),
                ("ＳＦＸ･セット　　　　[SC-88]", 0, 2, 56), ("リズム　ＦＸ･セット　[SC-88]", 0, 2, 57),
                ("ＣＭ－６４／３２Ｌ･セット", 0, 1, 127), ("TR-606            [SC-88Pro]", 0, 3, 28),
                ("TR-707            [SC-88Pro]", 0, 3, 29), ("TR-909            [SC-88Pro]", 0, 3, 30),
                ("ASIA              [SC-88Pro]", 0, 3, 52), ("CYMBAL&CLAPS      [SC-88Pro]", 0, 3, 53),
                ("RHYTHM FX 2       [SC-88Pro]", 0, 3, 58)]

XG_DRUM_KITS = [("ＳｔａｎｄＫｉｔ", 0), ("ＳｔｎｄＫｉｔ２", 1), ("Ｒｏｏｍ　Ｋｉｔ", 8), ("Ｒｏｃｋ　Ｋｉｔ", 16),
                ("ＥｌｃｔｒＫｉｔ", 24), ("ＡｎａｌｇＫｉｔ", 25), ("Ｊａｚｚ　Ｋｉｔ", 32), ("ＢｒｕｓｈＫｉｔ", 40),
                ("ＳｙｍｐｈＫｉｔ", 48)]

STANDARD_DRUM_NAMES = """ハイＱ スラップ スクラッチ・プッシュ スクラッチ・プル スティックス スクエア・クリック
メトロノーム・クリック メトロノーム・ベル キック・ドラム　２ キック・ドラム　１ サイド・スティック スネアドラム　１
ハンド・クラップ スネアドラム　２ ロー・タム　２ クローズド・ハイ・ハット ロー・タム　１ ペダル・ハイハット
ミッド・タム　２ オープン・ハイハット ミッド・タム　１ ハイ・タム　２ クラッシュ・シンバル ハイ・タム　１
ライド・シンバル　１ チャイニーズ・シンバル ライド・ベル タンバリン スプラッシュ・シンバル カウベル
クラッシュ・シンバル　２ ビブラ・スラップ ライド・シンバル　２ ハイ・ボンゴ ロー・ボンゴ ミュート・ハイ・コンガ
オープン・ハイ・コンガ ロー・コンガ ハイ・ティンバル ロー・ティンバル ハイ・アゴゴ ロー・アゴゴ カバサ マラカス
ショート・ハイ・ホイッスル ロング・ロー・ホイッスル ショート・ギロ ロング・ギロ クラベス ハイ・ウッド・ブロック
ロー・ウッド・ブロック ミュート・クィーカー オープン・クィーカー ミュート・トライアングル オープン・トライアングル
シェイカー ジングル・ベル ベル・ツリー カスタネット ミュート・スルド オープン・スルド"""

PROGRAM127_DRUM_NAMES = """35 キック・ドラム　２|36 キック・ドラム　１|37 サイド・スティック|38 スネア・ドラム　１|
39 ハンド・クラップ|40 スネア・ドラム　２|41 ロー・タム|42 クローズド・ハイハット|43 ロー・タム|44 ペダル・ハイハット|
45 ミッド・タム|46 オープン・ハイハット|47 ミッド・タム|48 ハイ・タム|49 クラッシュ・シンバル|50 ハイ・タム|
51 ライド・シンバル　１|54 タンバリン|56 カウベル|60 ハイ・ボンゴ|61 ロー・ボンゴ|62 ミュート・ハイ・コンガ|
63 オープン・ハイ・コンガ|64 ロー・コンガ|65 ハイ・ティンバル|66 ロー・ティンバル|67 ハイ・アゴゴ|68 ロー・アゴゴ|
69 カバサ|70 マラカス|71 ショート・ハイ・ホイッスル|72 ロング・ロー・ホイッスル|73 キハダ|75 クラベス"""

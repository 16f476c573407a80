// The shared fonts that the host console serves: the standard and the local fonts really cover
// their scripts in the first font of their files (the only one the renderer opens), and the
// extension font has every pictogram the framework and the menu draw.
#include "text_support.hpp"

#include <cstdio>
#include <string>

using vireo::test::sharedFont;

namespace {

/// The code points of a UTF-8 string (valid input only).
std::vector<u32> codepoints(const std::string& text) {
    std::vector<u32> out;
    const auto* p = reinterpret_cast<const u8*>(text.c_str());
    while (*p) {
        u32 cp = 0;
        const ssize_t n = decode_utf8(&cp, p);
        if (n <= 0) break;
        out.push_back(cp);
        p += n;
    }
    return out;
}

std::string missing(const stbtt_fontinfo& font, const std::string& text) {
    std::string out;
    for (u32 cp : codepoints(text))
        if (stbtt_FindGlyphIndex(&font, static_cast<int>(cp)) == 0) {
            char name[16];
            std::snprintf(name, sizeof name, "U+%04X ", cp);
            out += name;
        }
    return out;
}

// Every 12th character of the GB 2312 level-1 set (the 3755 most common simplified characters),
// then common simplified forms that differ from their traditional ones.
const std::string Simplified =
        "啊碍肮芭把拜伴磅保悲被鼻庇边彪摈播脖步采舱册岔铲厂吵晨乘匙炽筹雏穿吹戳赐促村瘩待"
        "但捣得迪帝电刁丁董豆杜堆遁堕鄂罚矾坊非酚愤冯拂弗副附干刚羔疙根恭钩箍顾棺广癸果憨"
        "旱毫和嘿哄厚糊猾环幻幌慧荤惑肌辑脊寂佳驾奸减剑蒋交角接竭诫谨茎颈窘旧菊踞卷均咖砍"
        "靠克孔裤匡葵扩赖懒劳蕾厘礼例莲练撩料鳞羚馏隆颅鹿屡卵螺麻迈茫茂没们糜眠秒明磨谋慕"
        "纳恼尼捻涅脓懦趴潘抛陪棚披譬频屏仆瀑棋岂讫谦欠敲窍芹晴求取拳裙扰妊容乳弱桑莎苫汕"
        "捎蛇呻慎圣时式噬收梳薯戍帅顺丝怂俗算孙他泰痰塘掏藤体恬听瞳头兔拖哇顽腕巍苇喂闻窝"
        "屋伍熙希席匣锨嫌线想削啸斜薪猩姓嗅许轩学殉芽阉炎雁扬邀药业伊彝屹义荫引荧臃用酉盂"
        "隅芋浴原怨耘匝暂蚤怎眨寨栈涨沼者针征芝直纸稚终轴猪柱拽壮卓姿鬃足罪"
        "这个国家们说为时会对过发学进还没从";

// Every 18th character of the Big5 level-1 set (the 5401 common traditional characters), then
// the traditional forms of the same words.
const std::string Traditional =
        "一卜千己云兮及戈毛乍凹可叻弁民申亙份匡吒好弛朽汎肋串似別吧吱壯完弄抖改步汽狄肝足"
        "防佬兩卓咒坡姍屈店怔拌拍昂林氛況炊甽糾芳初附侶剃哎咿姣屍律恪挑染柳津洫珊皆砌紀背"
        "茉衫迭韋倩修剝員奘害崁恩捂晉桔殉涉特疾眨神紗耆脊草蚌訏迴院偽兜啪唳奢密崧得悵接掏"
        "斬梵欲涯淨猓疏硎絆翎莞彪袋貪造陪鹵剩喋場寒廁惻揍散棕棉渲測然琯皓等絲腆著蛭詔買辜"
        "鈞隍飲僇嗣塌幌慌搏暍楝溥照瑕痳碗稞罩腺葩裟誇資載逾鈴零鳩凳嘈奩對慷摭榻漩漪瑣碟算"
        "網腐蒞蝕誓跼酵閣餌價嘴嬉廚慾撰暫歐潰璃瞋箱線蔗蝠談賠踏遭銼颳魄凝壁懊曆樵澠璟禦縑"
        "興衡謂輸鋼霍餡黔嬰戲檄濤燠瞭糜縹膿虧謗蹋鍍闆鴿擴歟甕簞舊謹醬雜餮鼕櫥瓊繭蠅贊鏃韻"
        "鵬懺礫蘑贍騷巍籐躊顧鼙灘躑鰱竊顯癱韆蠻纜籲"
        "這個國家們說為時會對過發學進還沒從";

// Every 8th syllable of the 2350 common Hangul syllables of KS X 1001, then a sentence.
const std::string Korean =
        "가갑갚갯걍걸겉겟결곈골곶괏괴교굳궁궤귓글긱깅깖깩꺄껌껨꼍꼽꽜꾐꿇꿨뀄끅끗낍날낮냄"
        "냘넒네넹녕놂놘뇟누눙뉩늑능닌다닯닻댓덛덫뎃뎨돐돤됩둡뒨듐듬딛따땅땟떫떽뗘똴뚫뜁뜹"
        "띤란랖랫러렁렛렷록롼룃루뤄륏륫릇릴많망맴먈멉멜면목몽묍무뭄뭘뮨믓밉밖밤밸뱍벎벤벼"
        "볕봄뵀뵨붐붰뷴블빎빡빵뺏뻔뼁뽀뾰뿡삐사삼샌샥섄선섰셉셤솅솝솽쇤숄숟숲쉥슁슥시싯쌈"
        "쌜썬쎈쏢쐐쑤쒔쓸씜씽앎앞앴얍얩얾엌엣엷옆옜옳완왝욀욜울웍웩윈윤윽읒읠읾잎잠잰쟉쟬"
        "젓젭졌좀좍죄죡줆쥐쥰즙짊짜짯쨉쩍쩨쫌쫬쭁쭤쯩찢찹챌챦첨첼쳬촙쵠추춰췹츠치칫캇캣컨"
        "케켜켸콩쾡쿰퀘큇큰킬탈택탸텁템톈통툉툿튈튱틉틱팍팠팹펀펙편폡폿푤풂퓐퓻피하항했헒"
        "헬혈혤홉홧획횰훔훼휠휼흗희힌"
        "오버레이 목록을 불러오는 중입니다";

TEST(SharedFonts, LocalFontsCoverTheirScripts) {
    struct Case {
        PlSharedFontType type;
        const std::string& text;
        size_t count;
    };
    for (const Case& c : {Case{PlSharedFontType_ChineseSimplified, Simplified, 313 + 17},
                          Case{PlSharedFontType_ChineseTraditional, Traditional, 301 + 17},
                          Case{PlSharedFontType_KO, Korean, 294 + 18}}) {
        ASSERT_EQ(codepoints(c.text).size(), c.count) << c.type;
        const stbtt_fontinfo font = sharedFont(c.type);
        EXPECT_EQ(missing(font, c.text), "") << "shared font type " << c.type;
    }
    // A traditional font, not a simplified one that happens to cover traditional forms as well.
    EXPECT_NE(missing(sharedFont(PlSharedFontType_ChineseTraditional), "这个国们说为时会对过发学进还没从"), "");
}

// Every 24th character of the JIS X 0208 level-1 kanji (the 2965 most common), then every kana.
const std::string Japanese =
        "亜姐委育隠瓜詠焔殴化箇雅皆蛙革鰹刊漢陥奇徽誼吸挙境凝菌空君掲鯨圏険孤午功抗綱鴻惚"
        "叉才阪冊桟始紫次執煮守州住俊暑哨晶蒋壌色真迅随制請碩撰遷礎想蒼足妥苔濯誰断蓄苧脹"
        "追鶴締迭屠塔筒撞突薙乳之馬這函塙煩皮稗瓢瓶赴淵塀辺簿芳某没柾密盟儲厄憂傭陽欄劉療"
        "塁烈朗惑"
        "ぁあぃいぅうぇえぉおかがきぎくぐけげこごさざしじすずせぜそぞただちぢっつづてでとどなにぬねの"
        "はばぱひびぴふぶぷへべぺほぼぽまみむめもゃやゅゆょよらりるれろゎわゐゑをんゔゕゖ"
        "ァアィイゥウェエォオカガキギクグケゲコゴサザシジスズセゼソゾタダチヂッツヅテデトドナニヌネノ"
        "ハバパヒビピフブプヘベペホボポマミムメモャヤュユョヨラリルレロヮワヰヱヲンヴヵヶヷヸヹヺー";

// The console's standard font covers the languages that need no local font: Latin and Cyrillic
// scripts, kana and kanji. Hangul and the simplified forms are left to the local fonts, which
// are asked only for what the standard font lacks.
TEST(SharedFonts, StandardFontCoversLatinAndJapaneseButNotHangulOrSimplifiedForms) {
    std::string latin;
    for (u32 cp = 0x21; cp < 0x7F; cp++) latin += static_cast<char>(cp);
    latin += "ÄÖÜéèçßÆØåñÿŁłČčŐőŒœŠšŽžĞğİı…Русский язык";
    ASSERT_EQ(codepoints(Japanese).size(), 124u + 177u);
    const stbtt_fontinfo standard = sharedFont(PlSharedFontType_Standard);
    EXPECT_EQ(missing(standard, latin), "");
    EXPECT_EQ(missing(standard, Japanese), "");
    EXPECT_EQ(missing(standard, "\xED\x95\x9C\xE8\xBF\x99\xE5\x90\xB3"), "U+D55C U+8FD9 U+5433 ");  // 한这吳
}

TEST(SharedFonts, ExtensionFontHasEveryPictogramAndNoText) {
    const stbtt_fontinfo ext = sharedFont(PlSharedFontType_NintendoExt);
    std::vector<u32> pictograms = {0xE079, 0xE07A, 0xE07B, 0xE07C, 0xE08A, 0xE08B, 0xE0B5, 0xE0B6, 0xE0E0, 0xE0E1, 0xE150};
    for (u32 cp = 0xE0A0; cp <= 0xE0A9; cp++) pictograms.push_back(cp);
    for (u32 cp : pictograms) {
        const int glyph = stbtt_FindGlyphIndex(&ext, static_cast<int>(cp));
        ASSERT_NE(glyph, 0) << std::hex << cp;
        int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
        ASSERT_TRUE(stbtt_GetGlyphBox(&ext, glyph, &x0, &y0, &x1, &y1)) << std::hex << cp;
        EXPECT_GT(x1 - x0, 300) << std::hex << cp;
        EXPECT_GT(y1 - y0, 300) << std::hex << cp;
    }
    // The extension font is asked first for every character: it must not take over text.
    EXPECT_EQ(stbtt_FindGlyphIndex(&ext, ' '), 0);
    EXPECT_EQ(stbtt_FindGlyphIndex(&ext, 'A'), 0);
    EXPECT_EQ(stbtt_FindGlyphIndex(&ext, 0x2026), 0);
}

}  // namespace

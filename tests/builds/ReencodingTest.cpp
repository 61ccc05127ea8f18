// The re-encoding of the builds for hosts 18 to 20: the step itself, the texts it is applied
// to (the host records each text converted from UTF-8), and the texts it leaves alone. Each
// test runs with the host's own default code and, in the builds that re-encode, with a
// Western European default too, where the step's code page and the default differ.
#include "../catalog/CatalogSupport.hpp"

#include "BuildTraits.hpp"
#include "TextForm.hpp"
#include "bridge/CommunicationPushdownAutomaton.hpp"
#include "HostCharCode.hpp"
#include "ifc/IFCParameters.hpp"

#include <algorithm>

namespace {

using IPC_ZUL44_::CommunicationPushdownAutomaton;
using zulhost::AttrKind;

std::string utf8Of(const GS::UniString& s) {
    return s.ToCStr(0, MaxUSize, CC_UTF8).Get();
}

std::string defaultBytesOf(const GS::UniString& s) {
    return s.ToCStr(0, MaxUSize, CC_Default).Get();
}

// What the host keeps of a text that the add-on re-encodes where the build does: the bytes
// the add-on hands it, read in the host's default code.
std::string stored(const std::string& utf8) {
    return zultest::readByHost(zultest::reencodedBytes(utf8));
}

// A host string made from a UTF-8 text as the add-on makes it, with the default code.
GS::UniString fromRequest(const char* utf8) {
    return GS::UniString(utf8, CC_Default);
}

class Reencoding : public zultest::CatalogTest, public ::testing::WithParamInterface<GSCharCode> {
protected:
    void SetUp() override {
        zultest::CatalogTest::SetUp();
        GSRootControl::SetDefaultCharCode(GetParam());
    }
    // The texts converted from UTF-8 since the last call, sorted.
    std::vector<std::string> conversions() {
        std::vector<std::string> texts = project().utf8Conversions;
        project().utf8Conversions.clear();
        std::sort(texts.begin(), texts.end());
        return texts;
    }
    // What a build that re-encodes converts; nothing in the other builds.
    static std::vector<std::string> ifReencoding(std::vector<std::string> texts) {
        if (!Build::ReencodesTexts)
            return {};
        std::sort(texts.begin(), texts.end());
        return texts;
    }
    CommunicationPushdownAutomaton automaton;
};

TEST(ReencodingHost, TheHostsDefaultCodeIsItsVersions) {
    EXPECT_EQ(zulhost::HostDefaultCharCode, ZUL_HOST_VERSION <= 20 ? CC_EE : CC_UTF8);
    EXPECT_EQ(Build::ReencodesTexts, ZUL_HOST_VERSION <= 20);
}

TEST_P(Reencoding, TheStepCarriesTheRightCharacters) {
    for (const char* text : {"", "Beton", "Cihla plná", "Plzeň Řez Žluťoučký kůň", "Áčko 100 %"}) {
        SCOPED_TRACE(text);
        const GS::UniString s = fromRequest(text);
        const GS::UniString copy = s;
        const GS::UniString r = Build::ReencodeText(s);
        // The Eastern European bytes, in a host string of the default code.
        EXPECT_EQ(defaultBytesOf(r), zultest::reencodedBytes(text));
        EXPECT_EQ(s.Compare(copy, GS::CaseSensitive), GS::Equal); // the argument is left alone
        // Where the step runs, the host string before it holds the UTF-8 bytes one by one.
        EXPECT_EQ(utf8Of(s) == text,
                  !Build::ReencodesTexts || std::string(text) == "Beton" || std::string(text).empty());
        EXPECT_EQ(conversions(), ifReencoding({text}));
    }
}

#if ZUL_HOST_VERSION <= 20
TEST_P(Reencoding, EmptyGivesEmpty) {
    EXPECT_TRUE(Utils::Utf8ToEastenEurope(GS::UniString()).IsEmpty());
    EXPECT_EQ(conversions(), std::vector<std::string>{""});
}

// A character that the 8-bit code cannot hold comes out as the host's substitute. A host
// string with surrogate pairs has more units than its bytes: only its bytes are read.
TEST_P(Reencoding, WhatTheCodePageCannotHold) {
    EXPECT_EQ(defaultBytesOf(Utils::Utf8ToEastenEurope(fromRequest("ア"))), "?");
    conversions();
    std::string pairs = "a";
    for (int i = 0; i < 20; ++i)
        pairs += "\xF0\x9F\x98\x80";
    const GS::UniString s(pairs.c_str(), CC_UTF8);
    ASSERT_EQ(s.GetLength(), 41u);
    const std::string substituted = "a" + std::string(20, '?');
    EXPECT_EQ(defaultBytesOf(Utils::Utf8ToEastenEurope(s)), substituted);
    // The 21 bytes of the text: neither its terminator nor anything past it.
    EXPECT_EQ(conversions(), std::vector<std::string>{substituted});
}
#endif

// The material's five texts, and nothing of its colour's surface name.
TEST_P(Reencoding, MaterialTexts) {
    const std::string request =
        R"({"data":{"nazev":"Cihla plná","popis":"Pálená","vyrobce":"Kladivo s.r.o. Plzeň","color":"#B5452B",)"
        R"("plugin_data":{"SurfacePatternName":"Povrch cihlový","ArchicadPattern":{"archicad_data":)"
        R"({"subtype":0,"name":"Cihla šrafa","flags":0,"bitPattern":"ff","hXSpac":0.1,"hYSpac":0.1,)"
        R"("hAngle":45,"linNumb":1,"percent":25.0,"textureStatus":0,"textureXSize":1.0,"textureYSize":1.0,)"
        R"("textureRotAng":0,"noLineParts":0,"lines":[]}}}}})";
    std::string text;
    ASSERT_TRUE(zultest::sendRequest(automaton, request, &text)) << log();
    const zulhost::BuildingMaterialData* m = material(stored("Cihla plná"));
    ASSERT_NE(m, nullptr) << log();
    EXPECT_EQ(m->description, stored("Pálená"));
    EXPECT_EQ(m->manufacturer, stored("Kladivo s.r.o. Plzeň"));
    EXPECT_NE(attribute(AttrKind::Surface, stored("Povrch cihlový")), nullptr);
    EXPECT_NE(attribute(AttrKind::Fill, stored("Cihla šrafa")), nullptr);
    // The fill's name is converted by the material (its lookup) and by the fill's creation.
    EXPECT_EQ(conversions(), ifReencoding({"Cihla plná", "Pálená", "Kladivo s.r.o. Plzeň", "Cihla šrafa",
                                           "Cihla šrafa", "Povrch cihlový"}));

    // A colour without a pattern name: "Povrch " and the colour are not re-encoded. A
    // missing fill: the empty fill "Pozadí" is.
    ASSERT_TRUE(zultest::sendRequest(automaton, R"({"data":{"nazev":"Beton","color":"#808080"}})", &text));
    EXPECT_NE(attribute(AttrKind::Surface, "Povrch #808080"), nullptr);
    EXPECT_NE(attribute(AttrKind::Fill, stored("Pozadí")), nullptr);
    EXPECT_EQ(conversions(), ifReencoding({"Beton", "Pozadí"}));
}

// The EXISTASK question carries the re-encoded name where the build re-encodes.
TEST_P(Reencoding, ExistAskName) {
    std::string text;
    ASSERT_TRUE(zultest::sendRequest(automaton, R"({"data":{"nazev":"Žula"}})", &text));
    conversions();
    ASSERT_TRUE(zultest::sendRequest(automaton, R"({"data":{"nazev":"Žula"}})", &text));
    EXPECT_EQ(text, R"(purejson|{"command":"EXISTASK","subtype":"material","data":{"name": ")" +
                        zultest::reencodedBytes("Žula") + "\"}}");
    // The handler's lookup, then the question's name.
    EXPECT_EQ(conversions(), ifReencoding({"Žula", "Žula"}));
}

// Every text field of the record but AcousticRating.
TEST_P(Reencoding, RecordTextsButNotTheAcousticRating) {
    rapidjson::Document d = zultest::parseJson(R"({"data":{"nazev":"Stěna #KMID1","popis":"Obvodová",
      "data_akustika":{"commercialData":{"1":{"value":52}}},
      "data_bim":{"CommonVELMARO":{"ShortDescription":"Nosná"},
        "Pset_ManufacturerTypeInformation":{"ArticleNumber":"Č-1","Manufacturer":"Kladivo s.r.o.",
                                            "ModelLabel":"Řada A","ModelReference":"Ref ž"},
        "Common":{"SurfaceSpreadOfFlame":"Třída B","FireRating":"REI 90"}}}})");
    const TIFCParameters r = CommunicationPushdownAutomaton::ParseIFCParameters(d);
    EXPECT_EQ(utf8Of(r.Name), stored("Stěna #KMID1"));
    EXPECT_EQ(utf8Of(r.ModelLabel), stored("Řada A"));
    EXPECT_EQ(utf8Of(r.SurfaceSpreadOfFlame), stored("Třída B"));
    EXPECT_EQ(utf8Of(r.AcousticRating), "52");
    const std::vector<std::string> all = conversions();
    EXPECT_EQ(all, ifReencoding({"Stěna #KMID1", "Obvodová", "Nosná", "Č-1", "Kladivo s.r.o.", "Řada A",
                                 "Ref ž", "Třída B", "REI 90"}));
    EXPECT_EQ(std::count(all.begin(), all.end(), "52"), 0);
}

// The host's own default code; where the build re-encodes, also a Western European one.
std::vector<GSCharCode> defaultCodes() {
    if (!Build::ReencodesTexts)
        return {zulhost::HostDefaultCharCode};
    return {zulhost::HostDefaultCharCode, CC_WE};
}

INSTANTIATE_TEST_SUITE_P(DefaultCode, Reencoding, ::testing::ValuesIn(defaultCodes()),
                         [](const ::testing::TestParamInfo<GSCharCode>& info) {
                             switch (info.param) {
                             case CC_EE:
                                 return std::string("EasternEuropean");
                             case CC_WE:
                                 return std::string("WesternEuropean");
                             default:
                                 return std::string("Utf8");
                             }
                         });

} // namespace

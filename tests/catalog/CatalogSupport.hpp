// Shared helpers of the catalog tests: an automaton of the test's own, JSON documents from
// text, and the project's attributes by name.
#pragma once

#include "HostFixture.hpp"
#include "RequestSupport.hpp"
#include "TextSupport.hpp"

#include "BuildTraits.hpp"
#include "bridge/CommunicationPushdownAutomaton.hpp"
#include "catalog/CatalogAttributes.hpp"

#include <rapidjson/document.h>
#include <rapidjson/pointer.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace zultest {

inline rapidjson::Document parseJson(const std::string& text) {
    rapidjson::Document doc;
    doc.Parse(text.c_str(), text.size());
    EXPECT_FALSE(doc.HasParseError()) << text;
    return doc;
}

// Sets the value at a JSON pointer ("/lines/0/lPartOffs") to a value given as JSON text.
inline void setAt(rapidjson::Document& doc, const char* pointer, const std::string& jsonValue) {
    rapidjson::Document value = parseJson(jsonValue);
    rapidjson::Pointer(pointer).Set(doc, rapidjson::Value(value, doc.GetAllocator()));
}

inline void eraseAt(rapidjson::Document& doc, const char* pointer) {
    rapidjson::Pointer(pointer).Erase(doc);
}

// The line that refuses attribute name bytes too long for the header.
inline std::string tooLongBytesLine(const std::string& bytes) {
    return "Error: Attribute name of " + std::to_string(bytes.size()) +
           " bytes is longer than the host allows (" + std::to_string(IPC_ZUL44_::MaxAttributeNameBytes) +
           "): " + readByHost(bytes.substr(0, 200));
}

// The same line for a request's name, which the add-on re-encodes where the build does.
inline std::string tooLongNameLine(const std::string& name) {
    return tooLongBytesLine(reencodedBytes(name));
}

class CatalogTest : public HostFixture {
protected:
    const zulhost::Attribute* attribute(zulhost::AttrKind kind, const std::string& name) {
        return project().attributes.findByName(kind, name);
    }
    const zulhost::BuildingMaterialData* material(const std::string& name) {
        const zulhost::Attribute* a = attribute(zulhost::AttrKind::BuildingMaterial, name);
        return a != nullptr ? &std::get<zulhost::BuildingMaterialData>(a->data) : nullptr;
    }
    const zulhost::SurfaceData* surface(const std::string& name) {
        const zulhost::Attribute* a = attribute(zulhost::AttrKind::Surface, name);
        return a != nullptr ? &std::get<zulhost::SurfaceData>(a->data) : nullptr;
    }
    const zulhost::FillData* fill(const std::string& name) {
        const zulhost::Attribute* a = attribute(zulhost::AttrKind::Fill, name);
        return a != nullptr ? &std::get<zulhost::FillData>(a->data) : nullptr;
    }
    size_t countOf(zulhost::AttrKind kind) { return project().attributes.all(kind).size(); }
    // Everything the host keeps of an attribute but its index (its entry of the dump, tables
    // and texts included), as JSON text; empty when there is none of that name.
    std::string content(zulhost::AttrKind kind, const std::string& name) {
        rapidjson::Document dump;
        project().attributes.toJson(dump, dump.GetAllocator());
        for (rapidjson::Value& item : dump[zulhost::attrKindName(kind)].GetArray()) {
            if (item["name"].GetString() != name)
                continue;
            item.RemoveMember("index");
            rapidjson::StringBuffer text;
            rapidjson::Writer<rapidjson::StringBuffer> writer(text);
            item.Accept(writer);
            return text.GetString();
        }
        return {};
    }

    // Adds an attribute of a kind by name, as a scenario would.
    Int32 addAttribute(zulhost::AttrKind kind, const std::string& name) {
        zulhost::Attribute a;
        a.kind = kind;
        a.name = name;
        a.data = zulhost::defaultData(kind);
        Int32 index = 0;
        EXPECT_EQ(project().attributes.add(a, &index), zulhost::AttributeStore::AddResult::Added) << name;
        return index;
    }

    bool logHas(const std::string& line) {
        const std::vector<std::string> lines = logLines();
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    }
    size_t logCount(const std::string& line) {
        const std::vector<std::string> lines = logLines();
        return static_cast<size_t>(std::count(lines.begin(), lines.end(), line));
    }

    // onMaterial on a request given as text; the answer text starts as "unchanged".
    int onMaterial(const std::string& json) {
        const rapidjson::Document doc = parseJson(json);
        answer = "unchanged";
        return automaton.onMaterial(doc, answer);
    }

    // A whole request through the dispatcher; the answer's text.
    bool send(const std::string& json, std::string* text) {
        return zultest::sendRequest(automaton, json, text);
    }

    IPC_ZUL44_::CommunicationPushdownAutomaton automaton;
    std::string answer;
};

} // namespace zultest

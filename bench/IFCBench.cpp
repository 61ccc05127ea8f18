// The non-graphical data at scale, each beside what it cannot avoid:
//
//   AddIFCParams/N           one record added to a cache of N records
//   CacheParseSerialize/N    one iterative rapidjson parse (the add-on's) and one serialization
//                            of that cache text
//   Apply/N                  a composite and its data applied to N recorded walls
//   HostReadAndChange/N      the host's own calls for those walls, without the add-on's work
//   FillIFC/N                "Add Non-graphical Information" over N composite walls
//   HostFillCalls/N          the host's own calls of that command, without the add-on's work
//
// Under callgrind, count the work alone with --toggle-collect: ACAPI_CallUndoableCommand* for
// Apply and HostReadAndChange, Do_FillIFC* and '(anonymous namespace)::hostFillCallsOnce()' for
// the other two. A pattern like *hostFillCallsOnce* also matches the lambda inside it and turns
// the count off for the host's writes.
//
// The debug output is dropped (the add-on still formats every line).
#include "GSRootControl.hpp"
#include "HostTable.hpp"
#include "IFCPropertyForm.hpp"
#include "UndoForm.hpp"
#include "ifc/ApplyOnSelection.hpp"
#include "ifc/FillIFC.hpp"
#include "ifc/IFCStore.hpp"
#include "ifc/selectioncollector.hpp"

#include "ACAPinc.h"
#include "APIHostTable.h"

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace {

using zulhost::Project;

void freshProject() {
    Project::current().reset();
    GSRootControl::SetDebugSink(nullptr, nullptr);
    SetImportedFuncAddrs(zulhost::hostTable());
}

TIFCParameters record(size_t i) {
    TIFCParameters r;
    r.Name = ("Skladba #KMID" + std::to_string(i + 1)).c_str();
    r.Description = "Obvodové zdivo s omítkou";
    r.Manufacturer = "Velmaro";
    r.FireRating = "REI 90";
    r.ThermalTransmittance = 0.25;
    r.NameFlag = r.DescriptionFlag = r.ManufacturerFlag = r.FireRatingFlag = r.ThermalTransmittanceFlag =
        true;
    return r;
}

std::string cacheText(size_t n) {
    std::vector<TIFCParameters> records;
    for (size_t i = 0; i < n; ++i)
        records.push_back(record(i));
    return IFCStore::serialize(records);
}

void storeCache(const std::string& text) {
    zulhost::Preferences& prefs = Project::current().preferences;
    prefs.stored = true;
    prefs.version = IFCStore::CacheVersion;
    prefs.bytes.assign(text.begin(), text.end());
    prefs.bytes.push_back(0);
}

void AddIFCParams(benchmark::State& state) {
    freshProject();
    const std::string text = cacheText(static_cast<size_t>(state.range(0)));
    const TIFCParameters added = record(static_cast<size_t>(state.range(0)));
    for (auto _ : state) {
        state.PauseTiming();
        storeCache(text);
        state.ResumeTiming();
        IFCStore::AddIFCParams(added);
    }
    state.SetComplexityN(state.range(0));
}

// Out of line, so that a profile shows its cost per call beside AddIFCParams.
[[gnu::noinline]] size_t parseAndSerialize(const std::string& text) {
    rapidjson::Document doc;
    doc.Parse<rapidjson::kParseIterativeFlag>(text.c_str(), text.size());
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    doc.Accept(writer);
    return buffer.GetSize();
}

void CacheParseSerialize(benchmark::State& state) {
    const std::string text = cacheText(static_cast<size_t>(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(parseAndSerialize(text));
    state.SetComplexityN(state.range(0));
}

// N walls (composite ones when `composite` is not 0) and a composite "Stena" allowed on walls.
Int32 makeWalls(size_t n, bool composite) {
    freshProject();
    Project& project = Project::current();
    zulhost::Attribute c;
    c.kind = zulhost::AttrKind::Composite;
    c.name = "Skladba #KMID1";
    c.flags = 1;
    c.data = zulhost::defaultData(zulhost::AttrKind::Composite);
    Int32 index = 0;
    project.attributes.add(c, &index);
    for (size_t i = 0; i < n; ++i) {
        zulhost::Element e;
        if (composite) {
            e.structure = zulhost::Structure::Composite;
            e.composite = index;
        }
        project.addElement(e, nullptr);
    }
    return index;
}

void recordAll() {
    Project::current().selection = Project::current().elementOrder();
    SelectionCollector::selectionData.clear();
    SelectionCollector::collect();
}

void Apply(benchmark::State& state) {
    const Int32 index = makeWalls(static_cast<size_t>(state.range(0)), false);
    recordAll();
    for (auto _ : state) {
        state.PauseTiming();
        Project::current().undoSteps.clear();
        state.ResumeTiming();
        CApplyOnSelection apply;
        apply.compositeIndex = index;
        apply.params = record(0);
        Build::RunUndoStep(GS::UniString("Aplikovat na výběr"), apply);
    }
    SelectionCollector::selectionData.clear();
    state.SetComplexityN(state.range(0));
}

// The host's calls that write the record of the benchmarks: its attribute list, two
// attributes and three properties.
void hostWritesOfOneRecord(const API_Guid& guid) {
    for (const char* name : {"Name", "Description"}) {
        GS::Array<API_IFCAttribute> attributes;
        ACAPI_Element_GetIFCAttributes(guid, false, &attributes);
        API_IFCAttribute a{};
        a.attributeName = name;
        a.attributeType = "IfcLabel";
        a.attributeValue = "x";
        ACAPI_Element_SetIFCAttribute(guid, a);
    }
    for (const char* name : {"Manufacturer", "FireRating", "ThermalTransmittance"}) {
        API_IFCProperty p{};
        p.head.propertySetName = "Pset_WallCommon";
        p.head.propertyName = name;
        Build::SingleValueOf(p).valueType = "IfcLabel";
        Build::SingleValueOf(p).value.primitiveType = API_IFCPropertyAnyValueStringType;
        Build::SingleValueOf(p).value.stringValue = "x";
        ACAPI_Element_SetIFCProperty(guid, p);
    }
}

// The host's calls for one wall of an apply: read it twice, the three database calls, the
// change, the attribute list, and the two attributes and three properties of the record.
GSErrCode hostCallsOfOneWall(const API_Guid& guid, Int32 index) {
    API_Element element{};
    element.header.guid = guid;
    ACAPI_Element_Get(&element, 0);
    element = API_Element{};
    element.header.guid = guid;
    ACAPI_Element_Get(&element, 0);
    API_DatabaseInfo current{};
    API_DatabaseInfo containing{};
    ACAPI_Database(APIDb_GetCurrentDatabaseID, &current);
    ACAPI_Database(APIDb_GetContainingDatabaseID, const_cast<API_Guid*>(&guid), &containing);
    ACAPI_Database(APIDb_ChangeCurrentDatabaseID, &containing);
    element.wall.modelElemStructureType = API_CompositeStructure;
    element.wall.composite = static_cast<API_AttributeIndex>(index);
    ACAPI_Element_Change(&element, nullptr, nullptr, 0, true);
    hostWritesOfOneRecord(guid);
    return ACAPI_Database(APIDb_ChangeCurrentDatabaseID, &current);
}

void HostReadAndChange(benchmark::State& state) {
    const Int32 index = makeWalls(static_cast<size_t>(state.range(0)), false);
    std::vector<API_Guid> guids;
    for (const zulhost::Guid& g : Project::current().elementOrder())
        guids.push_back(zulhost::toApiGuid(g));
    for (auto _ : state) {
        state.PauseTiming();
        Project::current().undoSteps.clear();
        state.ResumeTiming();
        Build::RunUndoStep(GS::UniString("Aplikovat na výběr"), [&] {
            for (const API_Guid& g : guids)
                hostCallsOfOneWall(g, index);
            return NoError;
        });
    }
    state.SetComplexityN(state.range(0));
}

void FillIFC(benchmark::State& state) {
    makeWalls(static_cast<size_t>(state.range(0)), true);
    storeCache(cacheText(1));
    for (auto _ : state) {
        state.PauseTiming();
        Project::current().undoSteps.clear();
        Project::current().alerts.clear();
        state.ResumeTiming();
        Do_FillIFC();
    }
    state.SetComplexityN(state.range(0));
}

// The host's calls of the command: the lists, then per wall one read and, in a step of its
// own, the two attributes and three properties. Not inlined, so that a profiler can count it
// alone (callgrind --toggle-collect).
[[gnu::noinline]] void hostFillCallsOnce() {
    std::vector<API_Guid> all;
    for (API_ElemTypeID type : {API_WallID, API_SlabID, API_RoofID, API_ShellID}) {
        GS::Array<API_Guid> list;
        ACAPI_Element_GetElemList(type, &list, 0, 0, APINULLGuid);
        for (const API_Guid& g : list)
            all.push_back(g);
    }
    for (const API_Guid& g : all) {
        API_Element element{};
        element.header.guid = g;
        ACAPI_Element_Get(&element, 0);
        Build::RunUndoStep(GS::UniString("Aplikovat na výběr"), [&] {
            hostWritesOfOneRecord(g);
            return NoError;
        });
    }
}

void HostFillCalls(benchmark::State& state) {
    makeWalls(static_cast<size_t>(state.range(0)), true);
    for (auto _ : state) {
        state.PauseTiming();
        Project::current().undoSteps.clear();
        state.ResumeTiming();
        hostFillCallsOnce();
    }
    state.SetComplexityN(state.range(0));
}

} // namespace

BENCHMARK(AddIFCParams)->Arg(10)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond)->Complexity();
BENCHMARK(CacheParseSerialize)->Arg(10)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond)->Complexity();
BENCHMARK(Apply)->Arg(10)->Arg(1000)->Arg(100000)->Unit(benchmark::kMillisecond)->Complexity();
BENCHMARK(HostReadAndChange)->Arg(10)->Arg(1000)->Arg(100000)->Unit(benchmark::kMillisecond)->Complexity();
BENCHMARK(FillIFC)->Arg(1000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(HostFillCalls)->Arg(1000)->Arg(100000)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();

// Calls to other host modules: command parameter lists ('ICLP', 'ACLP', 'FCLP') and
// ACAPI_Command_Call, which serves the DWG conversion module stand-in.
//
// The DWG conversion module (HostFacts: its identifiers, command "OOBJ" version 1) takes one
// string parameter "FileName", a "file://" address. It reads that file; a missing or
// unreadable one answers APIERR_GENERAL, and a file that is not a drawing (its first bytes
// are not "AC10" and two digits) APIERR_BADPARS. Otherwise it writes into the part that
// ACAPI_LibPart_Create began (APIERR_GENERAL when none is begun): the length parameters
// "A" and "B" (1.0), the strings "dwgFile" (the drawing's file name) and "dwgVersion" (its
// first six bytes), the integer "dwgBytes" (its size), and the drawing text
// "<file name>: <size> bytes, <lines> lines".
#include "HostTable.hpp"

#include "HostFacts.hpp"
#include "InputOutput.hpp"

#include <cctype>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace zulhost {
namespace {

namespace fs = std::filesystem;

GSErrCode initParameterList(void* par1, void*, void*) {
    auto* list = static_cast<GSHandle*>(par1);
    if (list == nullptr)
        return APIERR_BADPARS;
    *list = BMAllocateHandle(0, ALLCLEAR, 0);
    if (*list == nullptr)
        return APIERR_MEMFULL;
    Project& project = Project::current();
    project.library.commandLists[*list] = {};
    project.noteHandedOut("ACAPI_Goodies 'ICLP'", "parameter list", *list);
    return NoError;
}

GSErrCode addParameter(void* par1, void* par2, void*) {
    auto list = static_cast<GSHandle>(par1);
    const auto* par = static_cast<const API_MDCLParameter*>(par2);
    auto& lists = Project::current().library.commandLists;
    const auto it = lists.find(list);
    if (it == lists.end() || par == nullptr || par->name == nullptr || *par->name == '\0')
        return APIERR_BADPARS;
    CommandParam p;
    p.name = par->name;
    p.type = par->type;
    if (par->type == MDCLPar_string) {
        if (par->string_par == nullptr)
            return APIERR_BADPARS;
        p.text = par->string_par;
    }
    p.intValue = par->int_par;
    p.boolValue = par->bool_par;
    p.floatValue = par->float_par;
    it->second.push_back(std::move(p));
    return NoError;
}

GSErrCode freeParameterList(void* par1, void*, void*) {
    auto* list = static_cast<GSHandle*>(par1);
    if (list == nullptr)
        return APIERR_BADPARS;
    auto& lists = Project::current().library.commandLists;
    if (lists.erase(*list) == 0)
        return APIERR_BADPARS;
    BMKillHandle(list);
    return NoError;
}

bool isDrawing(const std::string& bytes) {
    return bytes.size() >= 6 && bytes.compare(0, 4, "AC10") == 0 &&
           std::isdigit(static_cast<unsigned char>(bytes[4])) &&
           std::isdigit(static_cast<unsigned char>(bytes[5]));
}

GSErrCode convertDrawing(const std::vector<CommandParam>& params) {
    const CommandParam* file = nullptr;
    for (const CommandParam& p : params) {
        if (p.name == HostFacts::DwgFileNameParameter && p.type == MDCLPar_string)
            file = &p;
    }
    std::string path;
    if (file == nullptr || !IO::PathOfURL(file->text, &path))
        return APIERR_BADPARS;
    std::error_code ec;
    if (!fs::is_regular_file(path, ec))
        return APIERR_GENERAL;
    std::ifstream in(path, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    if (!in.good() && !in.eof())
        return APIERR_GENERAL;
    const std::string bytes = content.str();
    if (!isDrawing(bytes))
        return APIERR_BADPARS;
    Library& lib = Project::current().library;
    if (!lib.hasPending)
        return APIERR_GENERAL;
    const std::string name = fs::path(path).filename().string();
    LibPart& part = lib.pending;
    part.params.clear();
    part.params.push_back(LibParam{"A", ParamType::Length, 1.0, ""});
    part.params.push_back(LibParam{"B", ParamType::Length, 1.0, ""});
    part.params.push_back(LibParam{"dwgFile", ParamType::String, 0.0, name});
    part.params.push_back(LibParam{"dwgVersion", ParamType::String, 0.0, bytes.substr(0, 6)});
    part.params.push_back(LibParam{"dwgBytes", ParamType::Integer, static_cast<double>(bytes.size()), ""});
    size_t lines = 0;
    for (char c : bytes)
        lines += c == '\n' ? 1 : 0;
    part.drawing = name + ": " + std::to_string(bytes.size()) + " bytes, " + std::to_string(lines) + " lines";
    return NoError;
}

GSErrCode commandCall(void*, const API_ModulID* mdid, GSType cmdID, Int32 cmdVersion, GSHandle params, GSPtr,
                      bool) {
    if (mdid == nullptr)
        return APIERR_BADPARS;
    if (mdid->developerID != HostFacts::DwgModuleDeveloperID || mdid->localID != HostFacts::DwgModuleLocalID)
        return APIERR_MODULNOTINSTALLED;
    if (cmdID != ZulFourCC(HostFacts::DwgToObjectCommand))
        return APIERR_MODULCMDNOTSUPPORTED;
    if (cmdVersion != HostFacts::DwgToObjectVersion)
        return APIERR_MODULCMDVERSNOTSUPPORTED;
    const auto& lists = Project::current().library.commandLists;
    const auto it = lists.find(params);
    if (it == lists.end())
        return APIERR_BADPARS;
    return convertDrawing(it->second);
}

} // namespace

void registerModuleCalls(API_HostTable& raw) {
    registerSelector(Multiplexed::Goodies, APIAny_InitMDCLParameterListID, &initParameterList);
    registerSelector(Multiplexed::Goodies, APIAny_AddMDCLParameterID, &addParameter);
    registerSelector(Multiplexed::Goodies, APIAny_FreeMDCLParameterListID, &freeParameterList);
    raw.Command_Call = &commandCall;
}

} // namespace zulhost

// Element changes as undoable commands: a composite and its IFC data given to the recorded
// selection, and one record's IFC data written to one element.
#pragma once

#include "ACAPinc.h"
#include "ifc/IFCParameters.hpp"

// Assigns the composite to every recorded wall, slab, roof and shell that its use flags
// allow, and writes the record's flagged values to each. Always answers 0; `applied` tells
// the caller whether the composite and the selection could be read.
class CApplyOnSelection {
public:
    int operator()();

    // Writes the record's flagged values to the element (of type 1, 8, 9 or 43).
    static void setIFCProperties(const API_Guid& element, API_ElemTypeID type, const TIFCParameters& params);
    // Sets the value of the element's last IFC attribute of that name, or of a new one.
    static void changeIFCAttribute(const API_Guid& element, const GS::UniString& name,
                                   const GS::UniString& valueType, const GS::UniString& value);
    // Sets one single-value IFC property of the set.
    static void changeIFCProperty(const API_Guid& element, const GS::UniString& name,
                                  const GS::UniString& valueType, const GS::UniString& propertySet,
                                  const GS::UniString& value);
    static void changeIFCProperty(const API_Guid& element, const GS::UniString& name,
                                  const GS::UniString& valueType, const GS::UniString& propertySet,
                                  const bool& value);
    static void changeIFCProperty(const API_Guid& element, const GS::UniString& name,
                                  const GS::UniString& valueType, const GS::UniString& propertySet,
                                  const double& value);

    API_AttributeIndex compositeIndex;
    TIFCParameters params;
    bool applied = false;
};

// Writes one record's IFC data to one element. Always answers 0.
class CChangeIFCCommand {
public:
    int operator()();

    API_Guid element;
    API_ElemTypeID type;
    TIFCParameters params;
};

// The structure kind and composite index of a wall, slab, roof or shell record; false for
// any other type.
bool modelStructureOf(API_Element& element, API_ElemTypeID type, API_ModelElemStructureType*& structure,
                      API_AttributeIndex*& composite);

// The database that was current when a command began, and the switches away from it and
// back. Nothing switches before that database has been read.
class DatabaseReturn {
public:
    // Reads the current database ('GDAT') into `current`; the first reading that succeeds is
    // the database to come back to. Answers the host's result.
    GSErrCode readCurrent(API_DatabaseInfo& current);
    bool known() const { return known_; }
    // Makes `target` current ('CDAT'); answers the host's result.
    GSErrCode switchTo(API_DatabaseInfo& target);
    // Makes the database read first current again; answers the host's result.
    GSErrCode switchBack();
    // True while a switch away has not been followed by a switch back that succeeded.
    bool away() const { return away_; }

private:
    API_DatabaseInfo home_{};
    bool known_ = false;
    bool away_ = false;
};

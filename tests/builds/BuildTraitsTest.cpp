// Every difference of this build from the build for host 23, against the table of all seven.
#include "BuildTraits.hpp"

#include "ACAPinc.h"

#include <gtest/gtest.h>

namespace {

// Compares the traits compiled into this build with a table of expected values, one row per host
// version. The test looks up the row whose version equals ZUL_HOST_VERSION and checks the Build
// constants, the name-clash answers and the index size against it. One run therefore covers only
// the host version it was compiled for.
struct Row {
    int version;
    bool checksHost;
    Int32 expectedHost;
    bool reencodes;
    bool undoAsSession;
    bool importsDetails;
    bool logsOpenLine;
    int buildingMaterialType;
    bool nameAlreadyUsedIsTaken;
    size_t indexBytes;
    bool selectionAsHandle;
    bool propertyAsOneRecord;
    bool plainAlert;
    bool folderWithoutAccessArg;
};

// The initialisers are positional and many neighbouring columns are bool, so two swapped values
// would still compile. A new column must take the same place in Row and in each line.
const Row Rows[] = {
    {18, true, 0, true, true, true, false, 18, false, 2, true, true, true, true},
    {19, true, 0, true, false, true, false, 18, false, 2, true, true, true, true},
    {20, true, 1, true, false, true, false, 17, true, 2, true, true, true, true},
    {21, false, 0, false, false, true, true, 17, true, 2, true, true, true, false},
    {23, false, 0, false, false, true, true, 17, true, 4, false, false, false, false},
    {24, false, 0, false, false, false, true, 17, true, 4, false, false, false, false},
    {25, false, 0, false, false, false, true, 17, true, 4, false, false, false, false},
};

TEST(BuildTraits, ThisBuildsRowOfTheTable) {
    const Row* row = nullptr;
    for (const Row& r : Rows) {
        if (r.version == ZUL_HOST_VERSION)
            row = &r;
    }
    // A version without a row stops the test here, before row is dereferenced.
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(Build::ChecksHostApplication, row->checksHost);
    if (row->checksHost) {
        EXPECT_EQ(Build::ExpectedHostApplication, row->expectedHost);
    }
    // This trait has no column of its own: it is true in the same builds as the host check.
    EXPECT_EQ(Build::AddOnInfoAsCText, row->checksHost);
    EXPECT_EQ(Build::ReencodesTexts, row->reencodes);
    EXPECT_EQ(Build::UndoAsSession, row->undoAsSession);
    EXPECT_EQ(Build::DetailImport, row->importsDetails);
    EXPECT_EQ(Build::DetailLogsOpenLine, row->logsOpenLine);
    EXPECT_EQ(static_cast<int>(Build::BuildingMaterialType), row->buildingMaterialType);
    EXPECT_TRUE(Build::IsNameTaken(APIERR_ATTREXIST));
    EXPECT_EQ(Build::IsNameTaken(APIERR_NAMEALREADYUSED), row->nameAlreadyUsedIsTaken);
    EXPECT_FALSE(Build::IsNameTaken(APIERR_GENERAL));
    EXPECT_EQ(sizeof(API_AttributeIndex), row->indexBytes);
    EXPECT_EQ(Build::SelectionAsHandle, row->selectionAsHandle);
    EXPECT_EQ(Build::IFCPropertyAsOneRecord, row->propertyAsOneRecord);
    EXPECT_EQ(Build::PlainDGAlert, row->plainAlert);
    EXPECT_EQ(Build::FolderCreateWithoutAccessArg, row->folderWithoutAccessArg);
}

} // namespace

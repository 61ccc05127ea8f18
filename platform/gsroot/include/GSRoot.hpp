// Stand-in for the host's GSRoot framework: basic types, Unicode strings, host memory,
// character functions, the debug output and resource strings.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

typedef int8_t Int8;
typedef uint8_t UInt8;
typedef int16_t Int16;
typedef uint16_t UInt16;
typedef int32_t Int32;
typedef uint32_t UInt32;
typedef int64_t Int64;
typedef uint64_t UInt64;
typedef Int32 GSErrCode;
typedef UInt32 GSType;
typedef UInt32 GSFlags;
typedef Int32 GSSize;
typedef char* GSPtr;
typedef const char* GSConstPtr;
typedef char** GSHandle;
typedef UInt32 USize;
typedef UInt32 UIndex;
typedef Int16 GSResID;
typedef UInt16 uchar_t;

namespace GS {
class ResourceModule;
}
typedef GS::ResourceModule* GSResModule;

constexpr USize MaxUSize = 0xFFFFFFFFu;
constexpr GSErrCode NoError = 0;

// Flag of BMAllocatePtr / BMAllocateHandle: zero-filled memory.
constexpr GSFlags ALLCLEAR = 2;

// Character codes.
enum GSCharCode : Int32 {
    CC_Default = 0,
    CC_WE = 1,  // 8-bit Western European code page
    CC_EE = 12, // 8-bit Eastern European code page
    CC_UTF8 = 99,
};

namespace GS {

enum CaseSensitivity { CaseSensitive, CaseInsensitive };

enum CompareResult { Less = -1, Equal = 0, Greater = 1 };

// Unicode string of UTF-16 units.
class UniString {
public:
    class CStr {
    public:
        explicit CStr(std::string bytes) : bytes_(std::move(bytes)) {}
        const char* Get() const { return bytes_.c_str(); }
        operator const char*() const { return bytes_.c_str(); }

    private:
        std::string bytes_;
    };

    UniString();
    UniString(const char* cStr, GSCharCode charCode = CC_Default);
    UniString(const char* cStr, USize byteCount, GSCharCode charCode);
    UniString(const uchar_t* uStr);
    UniString(const uchar_t* uStr, USize length);
    UniString(const UniString& other) = default;
    UniString& operator=(const UniString& other) = default;
    UniString(UniString&& other) noexcept = default;
    UniString& operator=(UniString&& other) noexcept = default;
    UniString& operator=(const char* cStr);
    ~UniString() = default;

    USize GetLength() const { return static_cast<USize>(units_.size()); }
    bool IsEmpty() const { return units_.empty(); }
    void Clear() { units_.clear(); }

    // Bytes of the units from `from`, at most `range` of them, in the given code.
    CStr ToCStr(UIndex from = 0, USize range = MaxUSize, GSCharCode charCode = CC_Default,
                Int32 conversionErrorMode = 0) const;
    const uchar_t* ToUStr() const;

    UniString operator+(const UniString& rhs) const;
    UniString& operator+=(const UniString& rhs);
    UniString& Append(const UniString& rhs) { return *this += rhs; }

    CompareResult Compare(const UniString& rhs, CaseSensitivity cs = CaseSensitive) const;
    bool IsEqual(const UniString& rhs, CaseSensitivity cs = CaseSensitive) const {
        return Compare(rhs, cs) == Equal;
    }
    bool operator==(const UniString& rhs) const { return Compare(rhs) == Equal; }
    bool operator!=(const UniString& rhs) const { return Compare(rhs) != Equal; }
    bool operator<(const UniString& rhs) const { return Compare(rhs) == Less; }

    // Replaces every occurrence of `what`; answers the number of replacements.
    USize ReplaceAll(const UniString& what, const UniString& with);

    // Copies at most `maxLength` units (zero-terminated) into `dst`.
    void CopyUStr(uchar_t* dst, USize maxLength) const;

    uchar_t operator[](UIndex i) const { return units_[i]; }

private:
    std::u16string units_;
};

int snuprintf(uchar_t* buffer, USize bufferLength, const uchar_t* format, ...);

// Minimal array of records, as the host fills and frees it.
template <typename T> class Array {
public:
    void Push(const T& item) { items_.push_back(item); }
    USize GetSize() const { return static_cast<USize>(items_.size()); }
    bool IsEmpty() const { return items_.empty(); }
    void Clear() { items_.clear(); }
    T& operator[](UIndex i) { return items_[i]; }
    const T& operator[](UIndex i) const { return items_[i]; }
    typename std::vector<T>::iterator begin() { return items_.begin(); }
    typename std::vector<T>::iterator end() { return items_.end(); }
    typename std::vector<T>::const_iterator begin() const { return items_.begin(); }
    typename std::vector<T>::const_iterator end() const { return items_.end(); }

private:
    std::vector<T> items_;
};

// 128-bit identifier.
class Guid {
public:
    Guid() = default;
    explicit Guid(const UInt8 (&bytes)[16]);
    UniString ToUniString() const;
    const UInt8* Bytes() const { return bytes_; }

private:
    UInt8 bytes_[16] = {};
};

} // namespace GS

// Host memory: pointers and handles.
GSPtr BMAllocatePtr(GSSize nBytes, GSFlags flags, GSSize actSize);
void BMKillPtr(GSPtr* ptr);
GSHandle BMAllocateHandle(GSSize nBytes, GSFlags flags, GSSize actSize);
// Resizes a handle's block, keeping the handle; bytes added are zero with ALLCLEAR. Null
// (the block unchanged) when there is no memory or the handle is not live.
GSHandle BMReallocHandle(GSHandle handle, GSSize nBytes, GSFlags flags, GSSize actSize);
void BMKillHandle(GSHandle* handle);
GSSize BMGetHandleSize(GSConstPtr const* handle);
GSSize BMGetPtrSize(GSConstPtr ptr);
void BNFillMemory(void* dst, GSSize nBytes, unsigned char value);
void* GS_realloc(void* block, size_t nBytes);
void GS_free(void* block);

// Character functions.
void CHCopyC(const char* src, char* dst);
void CHTruncate(const char* src, char* dst, Int32 dstSize);
Int32 CHANSI2Unicode(const char* src, Int32 srcBytes, uchar_t* dst, Int32 dstUnits, GSCharCode charCode,
                     void* cache = nullptr);
Int32 CHUnicode2ANSI(const uchar_t* src, Int32 srcUnits, char* dst, Int32 dstBytes, GSCharCode charCode,
                     bool substitute = true, void* cache = nullptr);

// Debug output: writes exactly what it is given.
void DBPrintf(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Resource strings: item `index` (from 1) of string list `resID` of `module`.
bool RSGetIndString_ParamAdapter(GS::UniString* str, GSResID resID, Int32 index, GSResModule module,
                                 const char* sourceFile, Int32 sourceLine);
#define RSGetIndString(str, resID, index, module)                                                            \
    RSGetIndString_ParamAdapter(str, resID, index, module, __FILE__, __LINE__)

#pragma once
// The points file (".PNT"): the text form of the whole points database. The
// format's controller-dependent constants and the home lines kept from the
// last file read sit in DKLPositSpecific; TextTokenizer splits the lines.
#include <cstdint>
#include <string>

namespace driver {

class DKLPositSpecific
{
public:
    // Types 10, 11, 20, 30 and 100 are stored with the name; others change
    // nothing and give 0.
    int SetController(int16_t type, const std::string &name);

    int32_t GetMaxPointValue() const { return controllerType == 20 ? 32767 : 2147483647; }
    int GetLineNumberBase() const { return controllerType == 20 ? 2 : 1; }
    int GetLineNumberShift() const { return controllerType == 20 ? 1 : 0; }
    double GetPointValueScale() const { return controllerType == 20 ? 100.0 : 1.0; }
    static const char *GetEndMarker() { return "(END)"; }

    // Lines 2 and 3, the empty line 4 and the last line, each with CR LF.
    void WriteHeader(std::string &out) const;
    static void WriteBlankLine(std::string &out);
    static void WriteEnd(std::string &out);

    void SetHomeHeaderA(const std::string &line) { homeHeaderA = line; }
    void SetHomePointA(const std::string &line, int32_t type)
    {
        homePointA = line;
        homePointTypeA = type;
    }
    void SetHomeHeaderB(const std::string &line) { homeHeaderB = line; }
    void SetHomePointB(const std::string &line) { homePointB = line; }

    int32_t controllerType = 10;
    std::string robotName = "LX-2a";
    std::string homeHeaderA;
    std::string homePointA;
    std::string homeHeaderB;
    std::string homePointB;
    int32_t homePointTypeA = 0;
};

// The one instance.
DKLPositSpecific &PositSpecific();

class TextTokenizer
{
public:
    TextTokenizer(std::string text, std::string delimiters);
    // The next run of non-delimiters; false at the end of the text.
    bool NextToken(std::string &out);

private:
    std::string text;
    std::string delimiters;
    size_t position = 0;
};

} // namespace driver

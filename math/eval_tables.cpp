// The evaluator's fixed tables: operators, functions and their aliases,
// constants and unit conversions, and the name indexes built over them once.
#include <algorithm>
#include <array>
#include <cstdio>
#include <map>
#include <mutex>
#include <string>

#include "foundation/text_ascii.h"
#include "math/eval_internal.h"

namespace {

// In the order they are defined; sorted longest first below.
constexpr EvalOperator kOperatorRows[] = {
    {"=", kOpEq},   {">", kOpGt},    {"<", kOpLt},    {"<>", kOpNe},   {">=", kOpGe},   {"<=", kOpLe},
    {"><", kOpNe2}, {"=>", kOpGe2},  {"=<", kOpLe2},  {"+", kOpAdd},   {"-", kOpSub},   {"*", kOpMul},
    {"/", kOpDiv},  {"\\", kOpIntDiv}, {"MOD", kOpMod}, {"^", kOpPow}, {"AND", kOpAnd}, {"OR", kOpOr},
    {"XOR", kOpXor}, {"EQV", kOpEqv}, {"IMP", kOpImp}, {"NOT", kOpNot}, {"!=", kOpNe},
};

// Sorts the rows longest symbol first at compile time, so a scanner that takes the first match
// reads "<>" or "<=" before "<". "!=" maps to the same code as "<>".
constexpr auto kOperators = [] {
  std::array<EvalOperator, std::size(kOperatorRows)> rows{};
  for (std::size_t i = 0; i < rows.size(); ++i) rows[i] = kOperatorRows[i];
  // Stable, so equal lengths keep their order.
  for (std::size_t i = 1; i < rows.size(); ++i)
    for (std::size_t j = i; j > 0 && rows[j].symbol.size() > rows[j - 1].symbol.size(); --j)
      std::swap(rows[j], rows[j - 1]);
  return rows;
}();

// The same rows grouped by first character, each group in the longest-first
// order above, and where each character's group starts and ends: the scanner
// tries only the symbols that can match.
struct OperatorGroups {
  std::array<EvalOperator, kOperators.size()> rows{};
  std::array<std::uint8_t, 129> start{};  // group of c: rows[start[c] .. start[c + 1])
};

// For each ASCII byte c, copies the symbols starting with c in `kOperators` order. `start[c]` is
// therefore the count of symbols whose first byte is below c. For '>' the group is ">=", "><",
// ">". The 23 symbols fit the `uint8_t` offsets.
constexpr OperatorGroups kOperatorGroups = [] {
  OperatorGroups g;
  std::size_t n = 0;
  for (std::size_t c = 0; c < 128; ++c) {
    g.start[c] = static_cast<std::uint8_t>(n);
    for (const EvalOperator& op : kOperators)
      if (static_cast<unsigned char>(op.symbol[0]) == c) g.rows[n++] = op;
  }
  g.start[128] = static_cast<std::uint8_t>(n);
  return g;
}();
// A symbol starting with a byte of 128 or more would fall into no group, and the total would then
// fall short of the table size.
static_assert(kOperatorGroups.start[128] == kOperators.size(), "every operator symbol starts with an ASCII character");

// Position 0 is the unused empty record.
constexpr EvalFunction kFunctions[] = {
    {"", 0},
    {"ARCSINH", kCatTrig}, {"ARCCOSH", kCatTrig}, {"ARCTANH", kCatTrig}, {"ARCSECH", kCatTrig},
    {"ARCCSCH", kCatTrig}, {"ARCCOTH", kCatTrig}, {"ARCSIN", kCatTrig},  {"ARCCOS", kCatTrig},
    {"ARCSEC", kCatTrig},  {"ARCCSC", kCatTrig},  {"ARCCOT", kCatTrig},  {"SINH", kCatTrig},
    {"COSH", kCatTrig},    {"TANH", kCatTrig},    {"SECH", kCatTrig},    {"CSCH", kCatTrig},
    {"COTH", kCatTrig},    {"SEC", kCatTrig},     {"CSC", kCatTrig},     {"COT", kCatTrig},
    {"SIN", kCatTrig},     {"COS", kCatTrig},     {"TAN", kCatTrig},     {"ATN", kCatTrig},
    {"ATAN2", kCatTrig},
    {"LOG", kCatLogExp}, {"EXP", kCatLogExp}, {"CLG", kCatLogExp}, {"TLG", kCatLogExp},
    {"ETO", kCatLogExp}, {"ETE", kCatLogExp}, {"POW", kCatLogExp},
    {"SQR", kCatNumeric},  {"ABS", kCatNumeric}, {"CEIL", kCatNumeric}, {"FIX", kCatNumeric},
    {"FRAC", kCatNumeric}, {"SGN", kCatNumeric}, {"ROUND", kCatNumeric}, {"FLOOR", kCatNumeric},
    {"SHL", kCatNumeric},  {"SHR", kCatNumeric}, {"SAR", kCatNumeric}, {"GCD", kCatNumeric},
    {"LCM", kCatNumeric},  {"ISPRIME", kCatNumeric}, {"RND", kCatNumeric},
    {"MAX", kCatStats}, {"MIN", kCatStats}, {"SUM", kCatStats}, {"AVERAGE", kCatStats},
    {"STDEV", kCatStats}, {"VAR", kCatStats}, {"COUNT", kCatStats}, {"STDEVP", kCatStats},
    {"VARP", kCatStats},
    {"NCR", kCatCombin}, {"COMB", kCatCombin}, {"C", kCatCombin}, {"NPR", kCatCombin},
    {"PERM", kCatCombin}, {"P", kCatCombin},
    {"MEM", kCatMem},
    {"DEGREES", kCatConvert}, {"RADIANS", kCatConvert}, {"HEX", kCatConvert}, {"OCT", kCatConvert},
    {"BIN", kCatConvert},
    {"BITAND", kCatBitwise}, {"BITOR", kCatBitwise}, {"BITXOR", kCatBitwise}, {"BITNOT", kCatBitwise},
    {"ROL", kCatBitwise}, {"ROR", kCatBitwise},
};
// A function's id is its row position here. `Eval_Function` and the name index both rely on that.
static_assert(std::size(kFunctions) == kFnEnd);
// Every family's first and last row against its id: a row added, dropped or
// moved shifts one of these.
static_assert(kFunctions[kFnArcsinh].name == "ARCSINH" && kFunctions[kFnAtan2].name == "ATAN2" &&
              kFunctions[kFnLog].name == "LOG" && kFunctions[kFnPow].name == "POW" &&
              kFunctions[kFnSqr].name == "SQR" && kFunctions[kFnRnd].name == "RND" &&
              kFunctions[kFnMax].name == "MAX" && kFunctions[kFnVarp].name == "VARP" &&
              kFunctions[kFnNcr].name == "NCR" && kFunctions[kFnP].name == "P" && kFunctions[kFnMem].name == "MEM" &&
              kFunctions[kFnDegrees].name == "DEGREES" && kFunctions[kFnBin].name == "BIN" &&
              kFunctions[kFnBitAnd].name == "BITAND" && kFunctions[kFnRor].name == "ROR");

// Maps an accepted spelling to the table name it stands for. `Eval_ResolveAlias` scans the list in
// order.
struct Alias {
  std::string_view written, table;
};
constexpr Alias kAliases[] = {
    {"SQRT", "SQR"}, {"LN", "LOG"},    {"LOG10", "CLG"},   {"LOG2", "TLG"},
    {"EXP2", "ETO"}, {"EXP10", "ETE"}, {"ARCTAN", "ATN"},  {"ATN2", "ATAN2"},
};

struct NamedRow {
  std::string_view name, text;
};

// Unit conversions ("*" factor, maybe "1/" divisor, maybe an offset), then
// the constants. Names holding characters outside A-Z, 0-9, "_" and "#" are
// indexed but can never be written in an expression.
constexpr NamedRow kUnitRows[] = {
    {"Foot_TO_meter", "*1/3.280839895"},
    {"Meter_TO_foot", "*3.280839895"},
    {"Inch_TO_centimeter", "*2.54"},
    {"Centimeter_TO_inch", "*1/2.54"},
    {"Kilometer_TO_mile", "*1/1.609344"},
    {"Mile_TO_kilometer", "*1.609344"},
    {"Inch_TO_foot", "*1/12"},
    {"Foot_TO_inch", "*12"},
    {"Yard_TO_meter", "*0.9144"},
    {"Meter_TO_yard", "*1/0.9144"},
    {"Fathom_TO_meter", "*1.8288"},
    {"Meter_TO_fathom", "*1/1.8288"},
    {"Mile_TO_light-year", "*1/5878625373183.6"},
    {"Light-year_TO_mile", "*5878625373183.6"},
    {"Parsec_TO_light-year", "*3.26156"},
    {"Light-year_TO_parsec", "*1/3.26156"},
    {"Square_ft_TO_square_m", "*0.09290304"},
    {"Square_m_TO_square_ft", "*1/0.09290304"},
    {"Square_in_TO_square_cm", "*6.4516"},
    {"Square_cm_TO_square_in", "*1/6.4516"},
    {"Hectare_TO_acre", "*2.47105"},
    {"Acre_TO_hectare", "*0.404686"},
    {"Pound_TO_kilogram", "*0.45359237"},
    {"Kilogram_TO_pound", "*1/0.45359237"},
    {"Ton_(metric)_TO_Kilogram", "*1000"},
    {"Kilogram_TO_ton_(metric)", "*1/1000"},
    {"Ton_(US)_TO_Kilogram", "*907.18474"},
    {"Kilogram_TO_ton_(US)", "*1/907.18474"},
    {"Ton_(UK)_TO_Kilogram", "*1016.0469088"},
    {"Kilogram_TO_ton_(UK)", "*1/1016.0469088"},
    {"Ounce_(avoirdupois)_TO_gram", "*28.349523125"},
    {"Gram_TO_ounce_(avoirdupois)", "*1/28.349523125"},
    {"Ounce_(troy)_TO_gram", "*31.1034768"},
    {"Gram_TO_ounce_(troy)", "*1/31.1034768"},
    {"Fahrenheit_TO_Celsius", "*0.5555555555555556-17.77777777777778"},
    {"Celsius_TO_Fahrenheit", "*1.8+32"},
    {"Celsius_TO_Kelvin", "*1+273.15"},
    {"Kelvin_TO_Celsius", "*1-273.15"},
    {"Gallon_(US_dry)_TO_liter", "*4.40488377086"},
    {"Liter_TO_gallon_(US_dry)", "*1/4.40488377086"},
    {"Gallon_(US_liquid)_TO_liter", "*3.785411784"},
    {"Liter_TO_gallon_(US_liquid)", "*1/3.785411784"},
    {"Quart_(US_dry)_TO_gallon_(US_dry)", "*1/4"},
    {"Gallon_(US_dry)_TO_quart_(US_dry)", "*4"},
    {"Pint_TO_liter_(US_dry)", "*0.5506104713575"},
    {"Liter_TO_pint_(US_dry)", "*1/0.5506104713575"},
    {"Pint_TO_liter_(US_liquid)", "*0.473176473"},
    {"Liter_TO_pint_(US_liquid)", "*1/0.473176473"},
    {"Cubic_ft_TO_cubic_m", "*0.028316846592"},
    {"Cubic_m_TO_cubic_ft", "*1/0.028316846592"},
    {"Horsepower_(elec.)_TO_watt", "*746"},
    {"Watt_TO_horsepower_(elec.)", "*1/746"},
    {"Horsepower_(metric)_TO_watt", "*735.49875"},
    {"Watt_TO_horsepower_(metric)", "*1/735.49875"},
    {"BTU/hour_TO_watt", "*0.29307107"},
    {"Watt_TO_BTU/hour", "*1/0.29307107"},
    {"Kilowatt_TO_watt", "*1000"},
    {"Watt_TO_kilowatt", "*1/1000"},
    {"Kph_TO_mph", "*1/1.609344"},
    {"Mph_TO_kph", "*1.609344"},
    {"Knot_TO_mph", "*1.150779448"},
    {"Mph_TO_knot", "*1/1.150779448"},
    {"Meter/sec_TO_ft/sec", "*3.280839895"},
    {"Ft/sec_TO_meter/sec", "*1/3.280839895"},
    {"Second_TO_minute", "*1/60"},
    {"Minute_TO_second", "*60"},
    {"Minute_TO_hour", "*1/60"},
    {"Hour_TO_minute", "*60"},
    {"Minute_TO_day", "*1/1440"},
    {"Day_TO_minute", "*1440"},
    {"Day_TO_hour", "*24"},
    {"Hour_TO_day", "*1/24"},
    {"Psi_TO_pascal", "*6894.757"},
    {"Pascal_TO_psi", "*1/6894.757"},
    {"Psi_TO_atmosphere", "*0.0680459639"},
    {"Atmosphere_TO_psi", "*1/0.0680459639"},
    {"Psi_TO_kg/sqcm", "*0.0703069578"},
    {"Kg/sqcm_TO_psi", "*1/0.0703069578"},
    {"Degrees_TO_radians", "*0.0174532925199433"},
    {"Radians_TO_degrees", "*57.29577951308232"},
};
// The row counts are checked here so that an edit to either table is noticed.
static_assert(std::size(kUnitRows) == 80);

// The PI and E entries and `Eval_Pi` share these texts, so they all parse to the same value.
constexpr std::string_view kPiText = "3.14159265358979324";
constexpr std::string_view kEText = "2.71828182845904524";

constexpr NamedRow kConstantRows[] = {
    {"PI#", kPiText},
    {"E#", kEText},
    {"Acceleration_of_gravity", "9.80665"},
    {"Dry_air_density_at_STP", "1.293"},
    {"Light_speed_in_a_vacuum", "299792458"},
    {"Solar_constant", "1340"},
    {"Sound_speed_at_STP", "331.4"},
    {"Standard_atmosphere", "101300"},
    {"Earth_equatorial_radius", "6378000"},
    {"Earth_escape_velcity", "11186"},
    {"Earth_magnetic_dipole_moment", "6.400E21"},
    {"Earth_mass", "5.983E24"},
    {"Earth_mean_angular_rotational_speed", ".0000729"},
    {"Earth_mean_density", "5522"},
    {"Earth_mean_orbital_speed", "29770"},
    {"Earth_polar_radius", "6357000"},
    {"Earth_volume", "1.087E21"},
    {"Alpha_particle_mass", "6.64465598E-27"},
    {"Electron_charge-mass_ratio", "175881961000"},
    {"Electron_rest_mass", "9.10938188E-31"},
    {"Muon_rest_mass", "1.88353109E-28"},
    {"Neutron_rest_mass", "1.67492716E-27"},
    {"Proton_rest_mass", "1.67262158E-27"},
    {"Atomic_mass_constant", "1.66053873E-27"},
    {"Elementary_charge", "1.602176462E-19"},
    {"Faraday_constant", "96485.3415"},
    {"Gravitational_constant", ".000000000066726"},
    {"Permeability_constant", "1.25663706143E-6"},
    {"Permittivity_constant", "8.85418781762E-12"},
    {"Planck_constant", "6.62606876E-34"},
    {"Rydberg_constant", "10973731.568549"},
    {"Stefan-Boltzmann_constant", ".000000056704"},
    {"Universal_gas_constant", "8.314472"},
    {"Wien_displacement_constant", ".00290"},
    {"Avogadro", "6.02214076E23"},
    {"Boltzmann", "1.380649E-23"},
    {"PI", kPiText},
    {"E", kEText},
};
static_assert(std::size(kConstantRows) == 38);

// The evaluator's keywords as items of a list that the end mark closes; an
// item written with "()" names a function. Nothing reads the loaded list.
constexpr std::string_view kKeywordEndMark = "**1**";
constexpr std::string_view kKeywordItems[] = {
    "ARCSINH()", "ARCCOSH()", "ARCTANH()", "ARCSECH()", "ARCCSCH()", "ARCCOTH()", "ARCSIN()", "ARCCOS()",
    "ARCSEC()",  "ARCCSC()",  "ARCCOT()",  "SINH()",    "TANH()",    "SECH()",    "CSCH()",   "COTH()",
    "SEC()",     "CSC()",     "COT()",     "SIN()",     "COS()",     "TAN()",     "ATN()",    "LN()",
    "EXP2()",    "EXP10()",   "EXP()",     "SQR()",     "LOG10()",   "ABS()",     "LOG2()",   "LOG()",
    "AND",       "XOR",       "OR",        "MOD",       "IMP",       "EQV",       "NOT",      "ISTRUE",
    "ISFALSE",   "CEIL()",    "FRAC()",    "FIX()",     "SGN()",     "PI#",       "E#",       "ROUND()",
    "FLOOR()",   "DEGREES()", "RADIANS()", kKeywordEndMark,
};
static_assert(std::size(kKeywordItems) == 52);

// Built once under `g_once`. Units and constants share `values`, and `names` maps an uppercased
// name to its position there. `std::less<>` lets lookups take a string_view without building a
// string.
struct Indexes {
  std::vector<std::string_view> keywords;
  std::map<std::string, std::int32_t, std::less<>> functions;
  std::map<std::string, std::int32_t, std::less<>> names;  // constants, and "CONV:" + unit
  std::vector<EvalNamedValue> values;                       // 1-based: values[0] unused
};

Indexes g_indexes;
std::once_flag g_once;

// A value as the 15 significant digits a table text keeps of it.
long double Round15(long double x) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.14Le", x);
  return Eval_DecimalValue(buf);
}

// Functions are indexed from position 1, and a placeholder takes `values[0]`. That keeps 0 free to
// mean "not found" in both indexes. Only unit factors and offsets pass through `Round15`.
// Constants keep their full parsed value.
void BuildIndexes() {
  Eval_LoadKeywordList(g_indexes.keywords);
  for (std::int32_t i = 1; i < static_cast<std::int32_t>(std::size(kFunctions)); ++i)
    g_indexes.functions.emplace(std::string(kFunctions[i].name), i);
  g_indexes.values.push_back({});
  for (const NamedRow& row : kUnitRows) {
    long double factor = 0, offset = 0;
    // A unit row whose formula does not parse is skipped and gets no name.
    if (Eval_ParseConversion(row.text, factor, offset) != 0) continue;
    g_indexes.values.push_back({true, 0, Round15(factor), Round15(offset)});
    g_indexes.names["CONV:" + TextUpperAscii(row.name)] = static_cast<std::int32_t>(g_indexes.values.size() - 1);
  }
  for (const NamedRow& row : kConstantRows) {
    g_indexes.values.push_back({false, Eval_DecimalValue(row.text), 0, 0});
    g_indexes.names[TextUpperAscii(row.name)] = static_cast<std::int32_t>(g_indexes.values.size() - 1);
  }
}

// Returns 0 for an absent key, which is never a real position.
std::int32_t Lookup(const std::map<std::string, std::int32_t, std::less<>>& index, std::string_view key) {
  auto it = index.find(key);
  return it == index.end() ? 0 : it->second;
}

}  // namespace

std::span<const EvalOperator> Eval_Operators() { return kOperators; }

// Returns the longest-first group for the first byte. A byte of 128 or more, or one that starts no
// symbol, gives an empty span.
std::span<const EvalOperator> Eval_OperatorsFrom(char first) {
  const unsigned char c = static_cast<unsigned char>(first);
  if (c >= 128) return {};
  return std::span<const EvalOperator>(kOperatorGroups.rows).subspan(
      kOperatorGroups.start[c], static_cast<std::size_t>(kOperatorGroups.start[c + 1] - kOperatorGroups.start[c]));
}

// Copies items up to the end mark and strips "()". For an item without "()", `find` returns npos
// and `substr` keeps the whole item. The views refer to constant literals, so they stay valid.
void Eval_LoadKeywordList(std::vector<std::string_view>& keywords) {
  keywords.clear();
  for (const std::string_view item : kKeywordItems) {
    if (item == kKeywordEndMark) break;
    keywords.push_back(item.substr(0, item.find("()")));
  }
}

std::span<const std::string_view> Eval_KeywordList() {
  Eval_InitTables();
  return g_indexes.keywords;
}

// A higher number binds tighter. Conversions and factorial (9) apply to the operand just before
// them. Arithmetic binds tighter than comparisons (5), then NOT, AND, OR/XOR, and 1 for the rest
// (EQV, IMP). So 1+2=3 AND 4>3 groups as ((1+2)=3) AND (4>3).
std::int32_t Eval_Precedence(const EvalToken& token) {
  if (token.kind == EvalTok::Conv) return 9;
  if (token.kind != EvalTok::Op) return 0;
  switch (token.code) {
    case kOpEq: case kOpGt: case kOpLt: case kOpNe: case kOpGe: case kOpLe: case kOpNe2: case kOpGe2: case kOpLe2:
      return 5;
    case kOpAdd: case kOpSub: return 6;
    case kOpMul: case kOpDiv: case kOpIntDiv: case kOpMod: return 7;
    case kOpPow: case kOpPlus: case kOpMinus: return 8;
    case kOpFactorial: return 9;
    case kOpAnd: return 3;
    case kOpOr: case kOpXor: return 2;
    case kOpNot: return 4;
    default: return 1;
  }
}

// A position outside the table gives the empty record at position 0, with an empty name.
const EvalFunction& Eval_Function(std::int32_t position) {
  if (position < 1 || position >= static_cast<std::int32_t>(std::size(kFunctions))) return kFunctions[0];
  return kFunctions[position];
}

// The match is exact against the uppercase table names, and aliases are not applied here. Returns
// 0 when the name is not found.
std::int32_t Eval_FindFunction(std::string_view name) {
  Eval_InitTables();
  return Lookup(g_indexes.functions, name);
}

// An exact, case-sensitive match. Any other name comes back unchanged.
std::string_view Eval_ResolveAlias(std::string_view name) {
  for (const Alias& a : kAliases)
    if (a.written == name) return a.table;
  return name;
}

std::int32_t Eval_FindConstant(std::string_view name) {
  Eval_InitTables();
  return Lookup(g_indexes.names, name);
}

// The lookup key is "CONV:" followed by `name` exactly, so `name` must already be uppercase to
// match.
std::int32_t Eval_FindUnit(std::string_view name) {
  Eval_InitTables();
  std::string key = "CONV:";
  key += name;
  return Lookup(g_indexes.names, key);
}

// Returns a pointer into `g_indexes.values`, which nothing changes after the build, or null for 0
// or an out-of-range index.
const EvalNamedValue* Eval_ValueAt(std::int32_t index) {
  Eval_InitTables();
  if (index < 1 || index >= static_cast<std::int32_t>(g_indexes.values.size())) return nullptr;
  return &g_indexes.values[static_cast<std::size_t>(index)];
}

// Returns 0 with `factor` and `offset` set, or -1. "*1.8+32" gives factor 1.8 and offset 32.
// "*1/2.54" gives 1/2.54 and 0. "*0.5555555555555556-17.77777777777778" splits at the "-", giving
// offset -17.77777777777778.
std::int32_t Eval_ParseConversion(std::string_view formula, long double& factor, long double& offset) {
  factor = 0;
  offset = 0;
  std::string_view f = TextTrimBlanks(formula);
  if (f.empty() || f.front() != '*') return -1;
  f = TextTrimBlanks(f.substr(1));
  // The offset's sign is the first "+" (else "-") after the first character,
  // so a sign in front belongs to the factor.
  std::size_t at = f.size() > 1 ? f.find('+', 1) : std::string_view::npos;
  if (at == std::string_view::npos && f.size() > 1) at = f.find('-', 1);
  std::string_view factor_text = f, offset_text;
  if (at != std::string_view::npos) {
    factor_text = TextTrimBlanks(f.substr(0, at));
    offset_text = TextTrimBlanks(f.substr(at));
  }
  if (factor_text.substr(0, 2) == "1/") {
    long double d = Eval_DecimalValue(factor_text.substr(2));
    // A zero divisor after "1/" is rejected.
    if (d == 0) return -1;
    factor = 1 / d;
  } else {
    factor = Eval_DecimalValue(factor_text);
    // A zero factor is accepted only when the text is exactly "0" or empty. Any other text that
    // parses to 0 is treated as unreadable.
    if (factor == 0 && !factor_text.empty() && factor_text != "0") return -1;
  }
  offset = offset_text.empty() ? 0 : Eval_DecimalValue(offset_text);
  return 0;
}

// Every lookup that needs the indexes calls this first. Concurrent first callers wait until
// `BuildIndexes` has finished.
void Eval_InitTables() { std::call_once(g_once, BuildIndexes); }

long double Eval_Pi() {
  // The text is parsed once, on the first call, into a function-local static.
  static const long double pi = Eval_DecimalValue(kPiText);
  return pi;
}

// The built-in knowledge base, part 1: the topics about the VRK language and
// the formula evaluator. Written with LF line ends; INT_KB_BuildDefaultText
// turns them into CR LF.
#include "tasks/kb_text_internal.h"

// Returns the topic entries, the first group of the built-in knowledge base, as a view over one
// string literal, so each call hands back the same text without building or allocating anything.
// Each entry runs from a TYPE=TOPIC line through its NAME, DESCRIPTION and KEYWORDS lines and a
// [BODY] line to a closing ---EOC--- line, and the next entry begins on the very next line.
// Because a string literal has static storage duration, the returned view stays valid for the
// whole run of the program, so callers may keep it or join it with the other groups in any order
// they need.
std::string_view INT_KB_BuildTopicGroup() {
  return R"KB(TYPE=TOPIC
NAME=ABOUT_VRK
DESCRIPTION=What the VRK automation language is for and how its scripts are run.
KEYWORDS=about,vrk,overview,automation,introduction,script
[BODY]
VRK is a scripting language for automating Windows processes and graphical user interfaces.
A VRK script drives programs the way a person would: it finds windows and their controls, clicks, types and reads text.

The command families of the language:
- Windows and controls: find top-level windows and the controls inside them, show messages, ask the user for input, take screenshots.
- File system: test, read, write, append, delete and wait for files and folders.
- Strings: cut, measure, replace, trim and change the case of texts.
- Calculations: simple and scientific formulas with the built-in evaluator.
- Conditions and flow: IF blocks, jumps to labels, loops and pauses.

A script is a plain text file. The robot interprets it line by line, from the first line to the last, unless a jump or a loop changes the order.
---EOC---
TYPE=TOPIC
NAME=VRK_SYNTAX_OVERVIEW
DESCRIPTION=Explains the fundamental syntax rules: commands, parameters, comments, and labels.
KEYWORDS=syntax,command,parameter,comment,label,pipe,colon,quote
[BODY]
The basic structure of a line in VRK is a command followed by optional parameters.

COMMANDS: A command is a three-letter, uppercase mnemonic followed by a dot (e.g., MBX., VAR., STW.).

PARAMETERS: Parameters follow the command and are separated by the pipe '|' character. Example: MBX.Hello|64|My Title

COMMENTS: Lines starting with a single quote (') are comments and are ignored during execution. Inline comments are not supported.

LABELS: Lines starting with a colon (:) define a label, which can be used as a target for jump commands like JMP. or GTO.. Example: :MyLoop

PREPROCESSOR: Lines starting with a hash (#) are preprocessor directives processed before execution (e.g., #INC: for file inclusion).
---EOC---
TYPE=TOPIC
NAME=VRK_VARIABLES
DESCRIPTION=User variables, stack variables and system variables: how they are named, defined and read.
KEYWORDS=variable,variables,$$,stack,system variable,define,name,case-sensitive
[BODY]
USER VARIABLES
A user variable is '$$' followed by exactly three characters: five characters in all (e.g., $$RES, $$T01, $$V_A).
Names are case-sensitive: $$abc and $$ABC are two different variables.
Define a variable with VAR. (VAR.$$NAM=World) or with a line that begins with ':' and assigns a variable.

STACK VARIABLES
$$000 is the value on top of the stack, $$001 the value below it, and so on.
Stack variables are read-only: change the stack with PNS. and POV.

SYSTEM VARIABLES
System variables are read-only. Their names are lower case and enclosed in '$' or '#'.
Examples:
- $tos$ : the value on top of the stack (the same as $$000)
- $pid$ : the process id of the running robot
- $sln$ : the number of the script line being executed
- $crlf$ : a line break
---EOC---
TYPE=TOPIC
NAME=VRK_SPECIAL_FOLDERS
DESCRIPTION=Special-folder placeholders that stand for folders of the executing machine.
KEYWORDS=folder,special folder,path,desktop,temp,placeholder,directory
[BODY]
Special-folder placeholders are written in lower case, begin with '?' and end with a backslash.
At run time the robot replaces each with the matching folder of the machine that executes the script.

- ?desktop\ : the desktop of the current user
- ?path\ : the folder of the running script
- ?exepath\ : the folder of the robot executable
- ?temp\ : the temporary folder of the current user
- ?progs\ : the program files folder
- ?ws\ : the system folder

Example: build a file name on the desktop and write a text to it.
VAR.$$FIL=?desktop\report.txt
CTF.$$FIL|$$TXT
---EOC---
TYPE=TOPIC
NAME=VRK_PROTOTYPE_SYSTEM
DESCRIPTION=The prototype string with which commands such as STW. and SCW. describe what they search for.
KEYWORDS=prototype,stw,scw,window,control,search,letters,parameters
[BODY]
Commands such as STW. and SCW. take a prototype string as their first parameter.
The prototype is made of single letters. Each letter takes the next parameter value in turn; flag letters take no value.
The letters may stand in any order, as long as the values follow in the same order as their letters.

Example: 'c' stands for the window class and 't' for the window title.
STW.ct|Notepad|Untitled - Notepad
The same search with the letters swapped:
STW.tc|Untitled - Notepad|Notepad
---EOC---
TYPE=TOPIC
NAME=VRK_MACROS
DESCRIPTION=Preprocessor macros: how they are defined, called and how they read their parameters.
KEYWORDS=macro,macros,preprocessor,%,parameters,END%
[BODY]
A macro is defined from a line ': %MacroName ParameterCount' to a line 'END%'.
ParameterCount is the minimum number of parameters that a call must give.

A macro is called with '%' and its name, followed by its parameters separated by '|'.
Inside the macro, the parameters are referred to as §§§01, §§§02 and so on; §§§00 holds their number.

Example: a macro that shows a message with a title.
: %ShowNote 2
MBX.§§§01|64|§§§02
END%
%ShowNote|The backup is complete.|Backup
---EOC---
TYPE=TOPIC
NAME=VRK_STANDARD_SEARCH_PATTERN
DESCRIPTION=Search patterns in braces that begin with '&' and how to combine them.
KEYWORDS=pattern,search,wildcard,exact,tolerant,fuzzy,or,and,not
[BODY]
Wherever a command compares texts with a search pattern, the pattern is written in braces and begins with '&':
- {&WILDC:pattern} : wildcard match; '?' any one character, '*' any run of characters, '#' one digit
- {&EXACT:text} : the exact text, letter case ignored
- {&DOCAPS:text} : the exact text, letter case significant
- {&TOLERANT:percentage} : a fuzzy match that accepts the given percentage of similarity
- {&OR:}, {&AND:} and {&NOT:} combine the patterns around them

Example: find a dialog window whose title holds the word 'Save' and either 'Document' or 'File'.
STW.t|{&WILDC:*Save*}{&AND:}{&WILDC:*Document*}{&OR:}{&WILDC:*File*}
---EOC---
TYPE=TOPIC
NAME=VRK_GOLDEN_RULES
DESCRIPTION=The two most important syntax rules that always apply.
KEYWORDS=golden rules,core syntax,variables,comments,errors
[BODY]
1. VARIABLES: Always '$$' plus exactly 3 characters (e.g., $$VAR, $$A1B). Total length must be 5.
   - VALID:   $$CNT, $$RES, $$T01
   - INVALID: $$COUNT (too long), $$C (too short), $VAR (one $ missing)

2. COMMENTS: Always start a line with a single quote ('). Never add comments at the end of a command line.
   - VALID:   ' This is a valid comment.
   - INVALID: VAR.$$ABC=123 ' This comment is an error and part of the value.
---EOC---
TYPE=TOPIC
NAME=VRK_SCRIPT_RETURNS
DESCRIPTION=Explains the two methods for returning data from a script executed by the 'execute_vrk_script' tool.
KEYWORDS=return,result,output,wfv,array,file,mcp
[BODY]
When a script is run via the 'execute_vrk_script' tool, it can return data back to the caller using one of two methods.

METHOD 1: SINGLE VALUE RETURN
Use this method to return a single string or number. The main server script uses the WFV. command to wait for the result.
1. The main server provides your script with a variable to use, for example '$$RES'.
2. Your script performs its task and places the single result into that variable (e.g., VAR.$$RES=My Result).
3. The value of $$RES is then automatically returned as the tool's output.

METHOD 2: MULTI-VALUE (ARRAY) RETURN
Use this method to return a list of items or multiple pieces of data.
1. The main server provides your script with a special variable, $$MCP_OFL, containing a unique temporary output filename.
2. Your script populates an array (e.g., Array #5) with all the result values using ARR.Set Array or ARR.Add Element.
3. Your script uses 'ARR.Pack Array to Var|5|$$PAK' to serialize the array into a variable.
4. Your script uses 'CTF.$$MCP|$$PAK' to write the packed array to the special output file.
5. The server will read this file, decode the array, and return it as a JSON array.
---EOC---
TYPE=TOPIC
NAME=EVALUATOR_CORE_LOGIC
DESCRIPTION=Operator precedence, arithmetic operators and the relational and logical operators of the formula evaluator.
KEYWORDS=evaluator,operator,precedence,arithmetic,relational,logical,true,false
[BODY]
Operators are evaluated in a specific order (1 is highest). Use parentheses () to override this order.
1. Postfix (!, Unit Conversions)
2. Exponentiation (^, **)
3. Unary Sign (+, -), Prefix NOT
4. Multiplication/Division (*, /, \)
5. Modulo (MOD)
6. Addition/Subtraction (+, -)
7. Relational (=, <>, >, <, >=, <=)
8. Logical AND
9. Logical OR, XOR
10. Logical EQV, IMP

ARITHMETIC OPERATORS
+ : addition, 2+3 gives 5
- : subtraction, 7-4 gives 3
* : multiplication, 6*7 gives 42
/ : division, 7/2 gives 3.5
\ : integer division, 7\2 gives 3
^ or ** : exponentiation, 2^10 gives 1024
MOD : remainder, 17 MOD 5 gives 2
! : factorial, 5! gives 120

RELATIONAL AND LOGICAL OPERATORS
=, <> or !=, <, >, <= or =<, >= or =>
NOT, AND, OR, XOR
They return -1 for true and 0 for false: 3>2 gives -1, 3<2 gives 0.
---EOC---
TYPE=TOPIC
NAME=EVALUATOR_MATH_FUNCTIONS
DESCRIPTION=Trigonometric, logarithmic, exponential and further functions of the formula evaluator.
KEYWORDS=evaluator,function,sin,cos,tan,ln,log10,exp,sqrt,abs
[BODY]
TRIGONOMETRIC FUNCTIONS (radians by default)
sin, cos, tan, arcsin, arccos, arctan
Example: sin(PI/2) gives 1

LOGARITHMIC AND EXPONENTIAL FUNCTIONS
ln (natural logarithm), log10, log2, exp
Example: log10(1000) gives 3, exp(1) gives 2.718281828459

FURTHER FUNCTIONS
sqrt (square root), abs (absolute value), ceil (round up), fix (whole part), frac (fractional part), sign (-1, 0 or 1)
Example: sqrt(16)+abs(-2) gives 6, frac(3.25) gives 0.25
---EOC---
TYPE=TOPIC
NAME=EVALUATOR_UNITS_CONSTANTS
DESCRIPTION=The unit conversions and the named constants of the formula evaluator.
KEYWORDS=evaluator,units,conversion,constants,physics,pi,e
[BODY]
UNIT CONVERSIONS
A conversion is written Source_TO_Target and used by multiplying: 100 * Foot_TO_meter
Foot_TO_meter, Meter_TO_foot
Inch_TO_centimeter, Centimeter_TO_inch
Kilometer_TO_mile, Mile_TO_kilometer
Inch_TO_foot, Foot_TO_inch
Yard_TO_meter, Meter_TO_yard
Fathom_TO_meter, Meter_TO_fathom
Mile_TO_light-year, Light-year_TO_mile
Parsec_TO_light-year, Light-year_TO_parsec
Square_ft_TO_square_m, Square_m_TO_square_ft
Square_in_TO_square_cm, Square_cm_TO_square_in
Hectare_TO_acre, Acre_TO_hectare
Pound_TO_kilogram, Kilogram_TO_pound
Ton_(metric)_TO_Kilogram, Kilogram_TO_ton_(metric)
Ton_(US)_TO_Kilogram, Kilogram_TO_ton_(US)
Ton_(UK)_TO_Kilogram, Kilogram_TO_ton_(UK)
Ounce_(avoirdupois)_TO_gram, Gram_TO_ounce_(avoirdupois)
Ounce_(troy)_TO_gram, Gram_TO_ounce_(troy)
Fahrenheit_TO_Celsius, Celsius_TO_Fahrenheit
Celsius_TO_Kelvin, Kelvin_TO_Celsius
Gallon_(US_dry)_TO_liter, Liter_TO_gallon_(US_dry)
Gallon_(US_liquid)_TO_liter, Liter_TO_gallon_(US_liquid)
Quart_(US_dry)_TO_gallon_(US_dry), Gallon_(US_dry)_TO_quart_(US_dry)
Pint_TO_liter_(US_dry), Liter_TO_pint_(US_dry)
Pint_TO_liter_(US_liquid), Liter_TO_pint_(US_liquid)
Cubic_ft_TO_cubic_m, Cubic_m_TO_cubic_ft
Horsepower_(elec.)_TO_watt, Watt_TO_horsepower_(elec.)
Horsepower_(metric)_TO_watt, Watt_TO_horsepower_(metric)
BTU/hour_TO_watt, Watt_TO_BTU/hour
Kilowatt_TO_watt, Watt_TO_kilowatt
Kph_TO_mph, Mph_TO_kph
Knot_TO_mph, Mph_TO_knot
Meter/sec_TO_ft/sec, Ft/sec_TO_meter/sec
Second_TO_minute, Minute_TO_second
Minute_TO_hour, Hour_TO_minute
Minute_TO_day, Day_TO_minute
Day_TO_hour, Hour_TO_day
Psi_TO_pascal, Pascal_TO_psi
Psi_TO_atmosphere, Atmosphere_TO_psi
Psi_TO_kg/sqcm, Kg/sqcm_TO_psi
Degrees_TO_radians, Radians_TO_degrees

CONSTANTS
PI#, E#
Acceleration_of_gravity_(m/sec²)
Dry_air_density_at_STP_(kg/m³)
Light_speed_in_a_vacuum_(m/sec)
Solar_constant_(watt/m²)
Sound_speed_at_STP_(m/sec)
Standard_atmosphere_(pascal)
Earth_equatorial_radius_(m)
Earth_escape_velcity_(m/sec)
Earth_magnetic_dipole_moment_(ampere*m²)
Earth_mass_(kg)
Earth_mean_angular_rotational_speed_(radian/sec)
Earth_mean_density_(kg/m³)
Earth_mean_orbital_speed_(m/sec)
Earth_polar_radius_(m)
Earth_volume_(m³)
Alpha_particle_mass_(kg)
Electron_charge-mass_ratio_(coulomb/kg)
Electron_rest_mass_(kg)
Muon_rest_mass_(kg)
Neutron_rest_mass_(kg)
Proton_rest_mass_(kg)
Atomic_mass_constant_(kg)
Elementary_charge_(coulomb)
Faraday_constant_(coulomb/mole)
Gravitational_constant_(newton*m²/kg²)
Permeability_constant_(henry/m)
Permittivity_constant_(farad/m)
Planck_constant_(joule*sec)
Rydberg_constant_(1/m)
Stefan-Boltzmann_constant_(watt/m²*K^4)
Universal_gas_constant_(joule/mole*K)
Wien_displacement_constant_(m*K)
Avogadro_constant_(1/mole)
Boltzmann_constant_(joule/K)
---EOC---
)KB";
}

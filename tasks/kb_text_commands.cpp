// The built-in knowledge base, part 2: one entry per command of the VRK
// language, by category. Written with LF line ends; INT_KB_BuildDefaultText
// turns them into CR LF. A "[SAMPLE_SCRIPT]" block is no section of the
// parser: after "[BODY]" it stays in the body, after the parameters its lines
// are ignored, so no sample line may read like a parameter field
// (TYPE=, DESCRIPTION=, OPTIONAL=).
#include "tasks/kb_text_internal.h"

std::string_view INT_KB_BuildVariablesGroup() {
  return R"KB(TYPE=COMMAND
NAME=VAR.
SYNTAX=VAR.P1=P2
CATEGORY=Variables
DESCRIPTION=Assigns a value to a variable. This is the primary command for variable definition. It resolves any other variables present in the value part.
KEYWORDS=variable,set,assign,value,define
[PARAMETERS]
[PARAM:P1]
TYPE=Variable
DESCRIPTION=The name of the variable to assign the value to (e.g., $$TXT).
OPTIONAL=No
[PARAM:P2]
TYPE=String
DESCRIPTION=The value to assign. Can be a literal string, a number, or contain other variables which will be resolved. Example: Hello $$NAM
OPTIONAL=No
[SAMPLE_SCRIPT]
' Define a name
VAR.$$NAM=World
' Use the variable in another assignment
VAR.$$TXT=Hello $$NAM
' The MBX. command will display 'Hello World'
MBX.$$TXT
---EOC---
TYPE=COMMAND
NAME=VAB.
SYNTAX=VAB.P1=P2
CATEGORY=Variables
DESCRIPTION=Stores the name of one variable in another variable, so that the second can be used as a pointer with VAI.
KEYWORDS=variable,pointer,reference,name,indirect
[PARAMETERS]
[PARAM:P1]
TYPE=Variable
DESCRIPTION=The variable that receives the name (the pointer).
OPTIONAL=No
[PARAM:P2]
TYPE=Variable
DESCRIPTION=The variable whose name is stored; its value is not read.
OPTIONAL=No
[SAMPLE_SCRIPT]
' $$PTR now holds the name $$CNT
VAB.$$PTR=$$CNT
' Assign to $$CNT through the pointer
VAI.$$PTR=42
MBX.$$CNT
---EOC---
TYPE=COMMAND
NAME=VAI.
SYNTAX=VAI.P1=P2
CATEGORY=Variables
DESCRIPTION=Assigns a value to the variable whose name is stored in a pointer variable made with VAB.
KEYWORDS=variable,pointer,indirect,assign,reference
[PARAMETERS]
[PARAM:P1]
TYPE=Variable
DESCRIPTION=The pointer variable that holds the name of the target variable.
OPTIONAL=No
[PARAM:P2]
TYPE=String
DESCRIPTION=The value to assign to the target variable; variables in it are resolved.
OPTIONAL=No
[SAMPLE_SCRIPT]
VAB.$$PTR=$$RES
VAI.$$PTR=Done
' $$RES now holds 'Done'
MBX.$$RES
---EOC---
)KB";
}

std::string_view INT_KB_BuildStackGroup() {
  return R"KB(TYPE=COMMAND
NAME=PNS.
SYNTAX=PNS.P1[|P2...|Px]
CATEGORY=Stack
DESCRIPTION=Pushes the values of one or more variables onto the stack; the last one given ends up on top.
KEYWORDS=stack,push,save,variables
[PARAMETERS]
[PARAM:P1...Px]
TYPE=Variable
DESCRIPTION=The variables whose values are pushed, in order.
OPTIONAL=No
[SAMPLE_SCRIPT]
VAR.$$A_1=first
VAR.$$A_2=second
PNS.$$A_1|$$A_2
' $$000 is now 'second', $$001 is 'first'
MBX.$$000
---EOC---
TYPE=COMMAND
NAME=POV.
SYNTAX=POV.P1[|P2...|Px]
CATEGORY=Stack
DESCRIPTION=Pops values from the stack into variables; the value on top goes into the first variable given.
KEYWORDS=stack,pop,restore,variables
[PARAMETERS]
[PARAM:P1...Px]
TYPE=Variable
DESCRIPTION=The variables that receive the popped values, top of the stack first.
OPTIONAL=No
[SAMPLE_SCRIPT]
PNS.$$A_1|$$A_2
' $$B_1 receives the value of $$A_2, $$B_2 the value of $$A_1
POV.$$B_1|$$B_2
---EOC---
)KB";
}

std::string_view INT_KB_BuildMathGroup() {
  return R"KB(TYPE=COMMAND
NAME=CAL.
SYNTAX=CAL.P1=[Formula][|P2]
CATEGORY=Math
DESCRIPTION=Calculates a simple formula and stores the result in a variable. Comparisons give 1 for true.
KEYWORDS=calculate,math,formula,arithmetic,round
[PARAMETERS]
[PARAM:P1]
TYPE=String
DESCRIPTION=The variable that receives the result, followed by '=' and the formula.
OPTIONAL=No
[PARAM:P2]
TYPE=String
DESCRIPTION=Optional flags that round the result or apply a function.
OPTIONAL=Yes
[BODY]
Operators, highest precedence first:
1. ( ) parentheses
2. ^ exponentiation
3. * and / multiplication and division
4. + and - addition and subtraction
5. = < > <= >= <> comparisons (1 for true, 0 for false)

Flags in P2:
i : keep the whole part only
r : round to the nearest whole number
u : round up
d : round down
a : the absolute value
[SAMPLE_SCRIPT]
VAR.$$A_1=7
CAL.$$RES=($$A_1+3)*2
' $$RES is 20
CAL.$$AVG=10/4|r
' $$AVG is 3
---EOC---
TYPE=COMMAND
NAME=CAX.
SYNTAX=CAX.P1=[Formula][|P2]
CATEGORY=Math
DESCRIPTION=Calculates a scientific formula with functions and constants and stores the result in a variable. Comparisons give -1 for true.
KEYWORDS=calculate,scientific,formula,functions,constants,degrees
[PARAMETERS]
[PARAM:P1]
TYPE=String
DESCRIPTION=The variable that receives the result, followed by '=' and the formula.
OPTIONAL=No
[PARAM:P2]
TYPE=String
DESCRIPTION=Optional rounding flags, or '#' to take angles in degrees.
OPTIONAL=Yes
[BODY]
CAX. uses the full formula evaluator: all operators, functions and constants of the topics EVALUATOR_CORE_LOGIC, EVALUATOR_MATH_FUNCTIONS and EVALUATOR_UNITS_CONSTANTS.
True is -1 and false is 0.

Flags in P2:
r : round to the nearest whole number
u : round up
d : round down
# : trigonometric functions take and give degrees instead of radians
[SAMPLE_SCRIPT]
CAX.$$ARE=PI*2^2
CAX.$$SIN=sin(30)|#
' $$SIN is 0.5
CAX.$$DST=100*Mile_TO_kilometer
---EOC---
)KB";
}

std::string_view INT_KB_BuildStringGroup() {
  return R"KB(TYPE=COMMAND
NAME=STR.
SYNTAX=STR.<Subcommand>|P1|P2...
CATEGORY=String
DESCRIPTION=Master command for string operations; the subcommand chooses the operation and the parameters that follow.
KEYWORDS=string,text,subcommand,operation,master
[PARAMETERS]
[PARAM:Subcommand]
TYPE=String
DESCRIPTION=The name of the string operation, for example Left, Right, Mid, Count or Reverse.
OPTIONAL=No
[PARAM:P1...]
TYPE=Varies
DESCRIPTION=The parameters of the chosen subcommand.
OPTIONAL=Varies
[SAMPLE_SCRIPT]
VAR.$$TXT=Automation
STR.Left|$$TXT|4|$$OUT
' $$OUT is 'Auto'
---EOC---
TYPE=COMMAND
NAME=GSS.
SYNTAX=GSS.P1|P2|P3|P4
CATEGORY=String
DESCRIPTION=Takes a substring by its 1-based start and end positions; negative positions count from the end of the text.
KEYWORDS=substring,cut,part,string,position
[PARAMETERS]
[PARAM:P1]
TYPE=Number
DESCRIPTION=The 1-based start position.
OPTIONAL=No
[PARAM:P2]
TYPE=Number
DESCRIPTION=The 1-based end position.
OPTIONAL=No
[PARAM:P3]
TYPE=Variable
DESCRIPTION=The variable that holds the source text.
OPTIONAL=No
[PARAM:P4]
TYPE=Variable
DESCRIPTION=The variable that receives the substring.
OPTIONAL=No
[SAMPLE_SCRIPT]
VAR.$$TXT=Hello World
GSS.7|11|$$TXT|$$OUT
' $$OUT is 'World'
GSS.-5|-1|$$TXT|$$END
---EOC---
TYPE=COMMAND
NAME=LEN.
SYNTAX=LEN.P1[|P2]
CATEGORY=String
DESCRIPTION=Gives the length of a text, in a variable or on top of the stack.
KEYWORDS=length,count,characters,string,size
[PARAMETERS]
[PARAM:P1]
TYPE=Variable
DESCRIPTION=The variable that holds the text.
OPTIONAL=No
[PARAM:P2]
TYPE=Variable
DESCRIPTION=The variable that receives the length; without it the length is pushed onto the stack.
OPTIONAL=Yes
[SAMPLE_SCRIPT]
VAR.$$TXT=Robot
LEN.$$TXT|$$CNT
' $$CNT is 5
---EOC---
TYPE=COMMAND
NAME=RPL.
SYNTAX=RPL.P1|P2|P3[|P4]
CATEGORY=String
DESCRIPTION=Replaces all occurrences of a text inside a variable, in place; mode flags control letter case and the number of replacements.
KEYWORDS=replace,substitute,string,text,all
[PARAMETERS]
[PARAM:P1]
TYPE=Variable
DESCRIPTION=The variable whose text is changed.
OPTIONAL=No
[PARAM:P2]
TYPE=String
DESCRIPTION=The text to search for.
OPTIONAL=No
[PARAM:P3]
TYPE=String
DESCRIPTION=The replacement text.
OPTIONAL=No
[PARAM:P4]
TYPE=String
DESCRIPTION=Mode flags: 'i' ignores letter case, '1' replaces only the first occurrence.
OPTIONAL=Yes
[SAMPLE_SCRIPT]
VAR.$$TXT=one, two, one
RPL.$$TXT|one|three
' $$TXT is 'three, two, three'
---EOC---
TYPE=COMMAND
NAME=VTL.
SYNTAX=VTL.P1[|P2]
CATEGORY=String
DESCRIPTION=Converts a text to lower case.
KEYWORDS=lower,lowercase,case,convert,string
[PARAMETERS]
[PARAM:P1]
TYPE=Variable
DESCRIPTION=The variable that holds the text; it is changed in place unless P2 is given.
OPTIONAL=No
[PARAM:P2]
TYPE=Variable
DESCRIPTION=The variable that receives the lower-case text.
OPTIONAL=Yes
[SAMPLE_SCRIPT]
VAR.$$TXT=HeLLo
VTL.$$TXT|$$LOW
' $$LOW is 'hello'
---EOC---
TYPE=COMMAND
NAME=VTU.
SYNTAX=VTU.P1[|P2]
CATEGORY=String
DESCRIPTION=Converts a text to upper case.
KEYWORDS=upper,uppercase,case,convert,string
[PARAMETERS]
[PARAM:P1]
TYPE=Variable
DESCRIPTION=The variable that holds the text; it is changed in place unless P2 is given.
OPTIONAL=No
[PARAM:P2]
TYPE=Variable
DESCRIPTION=The variable that receives the upper-case text.
OPTIONAL=Yes
[SAMPLE_SCRIPT]
VAR.$$TXT=HeLLo
VTU.$$TXT
' $$TXT is 'HELLO'
---EOC---
TYPE=COMMAND
NAME=VBT.
SYNTAX=VBT.P1[|P2]
CATEGORY=String
DESCRIPTION=Trims blanks, or the given characters, from both ends of a text.
KEYWORDS=trim,blanks,spaces,strip,string
[PARAMETERS]
[PARAM:P1]
TYPE=Variable
DESCRIPTION=The variable whose text is trimmed in place.
OPTIONAL=No
[PARAM:P2]
TYPE=String
DESCRIPTION=The characters to remove; without it blanks are removed.
OPTIONAL=Yes
[SAMPLE_SCRIPT]
VAR.$$TXT=  padded text
VBT.$$TXT
VAR.$$NUM=**42**
VBT.$$NUM|*
' $$NUM is '42'
---EOC---
)KB";
}

std::string_view INT_KB_BuildArrayGroup() {
  return R"KB(TYPE=COMMAND
NAME=ARR.Dim Array
SYNTAX=ARR.Dim Array|P1|P2
CATEGORY=Array
DESCRIPTION=Dimensions one of the 33 global arrays, numbered 0 to 32; elements are numbered from 0.
KEYWORDS=array,dim,dimension,create,size
[PARAMETERS]
[PARAM:P1]
TYPE=Number
DESCRIPTION=The number of the array, 0 to 32.
OPTIONAL=No
[PARAM:P2]
TYPE=Number
DESCRIPTION=The number of elements.
OPTIONAL=No
[SAMPLE_SCRIPT]
ARR.Dim Array|5|10
' Array 5 now has the elements 0 to 9
---EOC---
TYPE=COMMAND
NAME=ARR.Set Array
SYNTAX=ARR.Set Array|P1|P2|P3
CATEGORY=Array
DESCRIPTION=Sets an element of a global array; the array grows when the element lies beyond its end.
KEYWORDS=array,set,element,store,write
[PARAMETERS]
[PARAM:P1]
TYPE=Number
DESCRIPTION=The number of the array, 0 to 32.
OPTIONAL=No
[PARAM:P2]
TYPE=Number
DESCRIPTION=The 0-based element number.
OPTIONAL=No
[PARAM:P3]
TYPE=String
DESCRIPTION=The value to store; without it the element is emptied.
OPTIONAL=Yes
[SAMPLE_SCRIPT]
ARR.Set Array|5|0|apple
ARR.Set Array|5|1|pear
---EOC---
TYPE=COMMAND
NAME=ARR.Get Array
SYNTAX=ARR.Get Array|P1|P2|P3
CATEGORY=Array
DESCRIPTION=Reads an element of a global array into a variable.
KEYWORDS=array,get,element,read,load
[PARAMETERS]
[PARAM:P1]
TYPE=Number
DESCRIPTION=The number of the array, 0 to 32.
OPTIONAL=No
[PARAM:P2]
TYPE=Number
DESCRIPTION=The 0-based element number.
OPTIONAL=No
[PARAM:P3]
TYPE=Variable
DESCRIPTION=The variable that receives the element.
OPTIONAL=No
[SAMPLE_SCRIPT]
ARR.Get Array|5|1|$$FRU
' $$FRU is 'pear'
---EOC---
TYPE=COMMAND
NAME=ARR.Add Element
SYNTAX=ARR.Add Element|P1|P2
CATEGORY=Array
DESCRIPTION=Appends an element at the end of a global array.
KEYWORDS=array,add,append,element,push
[PARAMETERS]
[PARAM:P1]
TYPE=Number
DESCRIPTION=The number of the array, 0 to 32.
OPTIONAL=No
[PARAM:P2]
TYPE=String
DESCRIPTION=The value to append.
OPTIONAL=No
[SAMPLE_SCRIPT]
ARR.Add Element|5|plum
---EOC---
TYPE=COMMAND
NAME=ARR.Pack Array to Var
SYNTAX=ARR.Pack Array to Var|P1|P2
CATEGORY=Array
DESCRIPTION=Serialises a whole global array into one variable; this is the step for returning several values from a script.
KEYWORDS=array,pack,serialize,return,variable
[PARAMETERS]
[PARAM:P1]
TYPE=Number
DESCRIPTION=The number of the array, 0 to 32.
OPTIONAL=No
[PARAM:P2]
TYPE=Variable
DESCRIPTION=The variable that receives the packed array.
OPTIONAL=No
---EOC---
)KB";
}

std::string_view INT_KB_BuildFileSystemGroup() {
  return R"KB(TYPE=COMMAND
NAME=IEF.
SYNTAX=IEF.P1[|P2]
CATEGORY=File System
DESCRIPTION=Opens a conditional block that runs when a file or folder exists; a trailing backslash means a folder. Closed by EIF.
KEYWORDS=if,exists,file,folder,condition
[PARAMETERS]
[PARAM:P1]
TYPE=String
DESCRIPTION=The path of the file, or of the folder when it ends with a backslash.
OPTIONAL=No
[PARAM:P2]
TYPE=String
DESCRIPTION=The flag 'e' also requires the file to be unlocked.
OPTIONAL=Yes
[SAMPLE_SCRIPT]
VAR.$$FIL=?desktop\notes.txt
IEF.$$FIL
  CFF.$$FIL|$$TXT
ELS.
  MBX.The file is missing.
EIF.
---EOC---
TYPE=COMMAND
NAME=CFF.
SYNTAX=CFF.P1|P2
CATEGORY=File System
DESCRIPTION=Reads a whole file into a variable.
KEYWORDS=read,file,load,content,text
[PARAMETERS]
[PARAM:P1]
TYPE=String
DESCRIPTION=The path of the file.
OPTIONAL=No
[PARAM:P2]
TYPE=Variable
DESCRIPTION=The variable that receives the content.
OPTIONAL=No
[SAMPLE_SCRIPT]
CFF.?desktop\notes.txt|$$TXT
---EOC---
TYPE=COMMAND
NAME=CTF.
SYNTAX=CTF.P1|P2
CATEGORY=File System
DESCRIPTION=Writes the value of a variable to a file, replacing the file.
KEYWORDS=write,file,save,overwrite,text
[PARAMETERS]
[PARAM:P1]
TYPE=String
DESCRIPTION=The path of the file.
OPTIONAL=No
[PARAM:P2]
TYPE=Variable
DESCRIPTION=The variable whose value is written.
OPTIONAL=No
[SAMPLE_SCRIPT]
VAR.$$TXT=First line
CTF.?desktop\out.txt|$$TXT
---EOC---
TYPE=COMMAND
NAME=ATF.
SYNTAX=ATF.P1|P2
CATEGORY=File System
DESCRIPTION=Appends the value of a variable to a file, creating the file when it is missing.
KEYWORDS=append,file,write,log,add
[PARAMETERS]
[PARAM:P1]
TYPE=String
DESCRIPTION=The path of the file.
OPTIONAL=No
[PARAM:P2]
TYPE=Variable
DESCRIPTION=The variable whose value is appended.
OPTIONAL=No
[SAMPLE_SCRIPT]
VAR.$$LIN=Another line$crlf$
ATF.?desktop\out.txt|$$LIN
---EOC---
TYPE=COMMAND
NAME=DEL.
SYNTAX=DEL.P1
CATEGORY=File System
DESCRIPTION=Deletes files, wildcards allowed; a leading '<>' moves them to the recycle bin instead.
KEYWORDS=delete,remove,file,wildcard,recycle bin
[PARAMETERS]
[PARAM:P1]
TYPE=String
DESCRIPTION=The path or wildcard pattern of the files, optionally preceded by '<>'.
OPTIONAL=No
[SAMPLE_SCRIPT]
DEL.?temp\*.tmp
DEL.<>?desktop\old.txt
---EOC---
TYPE=COMMAND
NAME=MKD.
SYNTAX=MKD.P1
CATEGORY=File System
DESCRIPTION=Creates a folder together with all of its missing parent folders.
KEYWORDS=folder,directory,create,make,mkdir
[PARAMETERS]
[PARAM:P1]
TYPE=String
DESCRIPTION=The path of the folder.
OPTIONAL=No
[SAMPLE_SCRIPT]
MKD.?desktop\Reports\2024\
---EOC---
TYPE=COMMAND
NAME=WFF.
SYNTAX=WFF.P1[|P2]
CATEGORY=File System
DESCRIPTION=Waits until a file is available or, with a leading '<>', until it is deleted; a time-out sets #TIO#.
KEYWORDS=wait,file,available,deleted,timeout
[PARAMETERS]
[PARAM:P1]
TYPE=String
DESCRIPTION=The path of the file, optionally preceded by '<>' to wait for its deletion.
OPTIONAL=No
[PARAM:P2]
TYPE=Number
DESCRIPTION=The time-out in seconds.
OPTIONAL=Yes
[SAMPLE_SCRIPT]
WFF.?desktop\done.flag|30
JIS.#TIO#|:NoFile
MBX.The file has arrived.
:NoFile
---EOC---
)KB";
}

std::string_view INT_KB_BuildGuiGroup() {
  return R"KB(TYPE=COMMAND
NAME=CAP.
SYNTAX=CAP.P1[|P2][|P3]
CATEGORY=GUI
DESCRIPTION=Takes a screenshot of the desktop, a window or a region and puts it on the clipboard, into a file or into a variable.
KEYWORDS=screenshot,capture,screen,image,window,clipboard
[PARAMETERS]
[PARAM:P1]
TYPE=String
DESCRIPTION=A prototype string of the keys Source, Target and Frame.
OPTIONAL=No
[PARAM:P2]
TYPE=String
DESCRIPTION=The file path when the target is a file.
OPTIONAL=Yes
[PARAM:P3]
TYPE=Variable
DESCRIPTION=The variable that receives the image when the target is a variable.
OPTIONAL=Yes
[BODY]
Prototype keys:
Source : d the whole desktop, w the window found last, r a region given as x,y,width,height
Target : c the clipboard, f a file (P2), v a variable (P3)
Frame : n without the window frame, y with it
[SAMPLE_SCRIPT]
STW.t|Calculator
CAP.Source=w,Target=f|?desktop\calc.bmp
---EOC---
TYPE=COMMAND
NAME=STW.
SYNTAX=STW.Prototypes|Param1|...
CATEGORY=GUI
DESCRIPTION=Finds a top-level window by the properties given in its prototype string and makes it the current window.
KEYWORDS=window,find,search,top-level,title,class
[BODY]
Common prototype letters (see VRK_PROTOTYPE_SYSTEM):
c : the window class
t : the window title
p : the process name
h : a window handle
v : only visible windows (flag, takes no value)
[SAMPLE_SCRIPT]
STW.ct|Notepad|Untitled - Notepad
JIS.#TIO#|:NotFound
MBX.Notepad was found.
:NotFound
---EOC---
TYPE=COMMAND
NAME=SCW.
SYNTAX=SCW.Prototypes|Param1|...
CATEGORY=GUI
DESCRIPTION=Finds a control inside the window found before with STW. and makes it the current control.
KEYWORDS=control,child,find,button,edit,window
[BODY]
SCW. takes the same prototype letters as STW., applied to the controls of the current window:
c : the control class
t : the control text
i : the control id
[SAMPLE_SCRIPT]
STW.t|Untitled - Notepad
SCW.c|Edit
---EOC---
TYPE=COMMAND
NAME=MBX.
SYNTAX=MBX.P1[|P2][|P3][|P4]
CATEGORY=GUI
DESCRIPTION=Shows a message box and gives the button the user chose.
KEYWORDS=message,box,dialog,show,ask,user
[PARAMETERS]
[PARAM:P1]
TYPE=String
DESCRIPTION=The message text.
OPTIONAL=No
[PARAM:P2]
TYPE=Number
DESCRIPTION=The style number (buttons and icon), for example 64 for an information icon.
OPTIONAL=Yes
[PARAM:P3]
TYPE=String
DESCRIPTION=The title of the box.
OPTIONAL=Yes
[PARAM:P4]
TYPE=Variable
DESCRIPTION=The variable that receives the number of the chosen button.
OPTIONAL=Yes
[SAMPLE_SCRIPT]
MBX.Continue with the backup?|4|Backup|$$ANS
---EOC---
TYPE=COMMAND
NAME=GUT.
SYNTAX=GUT.P1|P2|P3|P4
CATEGORY=GUI
DESCRIPTION=Asks the user for a text in an input box.
KEYWORDS=input,ask,user,text,prompt,dialog
[PARAMETERS]
[PARAM:P1]
TYPE=String
DESCRIPTION=The prompt shown to the user.
OPTIONAL=No
[PARAM:P2]
TYPE=String
DESCRIPTION=The title of the input box.
OPTIONAL=Yes
[PARAM:P3]
TYPE=String
DESCRIPTION=The text the box starts with.
OPTIONAL=Yes
[PARAM:P4]
TYPE=Variable
DESCRIPTION=The variable that receives the text entered.
OPTIONAL=No
[SAMPLE_SCRIPT]
GUT.Please enter your name:|Welcome|Jürgen Beispiel|$$NAM
MBX.Hello $$NAM
---EOC---
TYPE=COMMAND
NAME=CLW.
SYNTAX=CLW.[P1]
CATEGORY=GUI
DESCRIPTION=Closes the window found last, or the window of the handle given.
KEYWORDS=close,window,exit,handle
[PARAMETERS]
[PARAM:P1]
TYPE=Variable
DESCRIPTION=A variable holding a window handle.
OPTIONAL=Yes
[SAMPLE_SCRIPT]
STW.t|Untitled - Notepad
CLW.
---EOC---
)KB";
}

std::string_view INT_KB_BuildParallelRobotGroup() {
  return R"KB(TYPE=COMMAND
NAME=PRR.
SYNTAX=PRR.
CATEGORY=Parallel Robot
DESCRIPTION=Starts a block that runs in a separate robot process with a copy of the current variables. Closed by PRE.
KEYWORDS=parallel,robot,process,thread,background
[BODY]
The lines between PRR. and PRE. run in a new robot process at the same time as the main script.
The parallel robot starts with a copy of all variables; later changes are not shared.
To hand one value back, the main script waits with WFV. for a variable that the parallel robot sets.
---EOC---
TYPE=COMMAND
NAME=PRE.
SYNTAX=PRE.
CATEGORY=Parallel Robot
DESCRIPTION=Ends the block of a parallel robot started with PRR.
KEYWORDS=parallel,robot,end,block
[SAMPLE_SCRIPT]
PRR.
  PAU.2
PRE.
MBX.The main script goes on at once.
---EOC---
TYPE=COMMAND
NAME=WFV.
SYNTAX=WFV.P1
CATEGORY=Parallel Robot
DESCRIPTION=Waits until a parallel robot changes a variable; the way for a parallel robot to return one value.
KEYWORDS=wait,variable,parallel,result,return
[PARAMETERS]
[PARAM:P1]
TYPE=Variable
DESCRIPTION=The variable to wait for.
OPTIONAL=No
[BODY]
WFV. pauses the script until the given variable receives a new value from a parallel robot.
The main server script uses it to wait for the single value that a script returns.
---EOC---
)KB";
}

std::string_view INT_KB_BuildConditionalGroup() {
  return R"KB(TYPE=COMMAND
NAME=IVV.
SYNTAX=IVV.(P1)(op)(P2) or IVV.(Formula)
CATEGORY=Conditional
DESCRIPTION=Opens a conditional block when a numeric comparison is true; with an optional ELS., closed by EIF.
KEYWORDS=if,compare,number,numeric,condition
[PARAMETERS]
[PARAM:P1]
TYPE=String
DESCRIPTION=The first number or a variable.
OPTIONAL=No
[PARAM:op]
TYPE=Operator
DESCRIPTION=The comparison: =, <>, <, >, <= or >=.
OPTIONAL=No
[PARAM:P2]
TYPE=String
DESCRIPTION=The second number or a variable.
OPTIONAL=No
[SAMPLE_SCRIPT]
VAR.$$CNT=12
IVV.$$CNT>10
  MBX.More than ten
ELS.
  MBX.Ten or fewer
EIF.
---EOC---
TYPE=COMMAND
NAME=IVS.
SYNTAX=IVS.P1(op)P2[|P3]
CATEGORY=Conditional
DESCRIPTION=Opens a conditional block when a text comparison is true; with an optional ELS., closed by EIF.
KEYWORDS=if,compare,string,text,condition
[PARAMETERS]
[PARAM:P1]
TYPE=Variable
DESCRIPTION=The variable with the first text.
OPTIONAL=No
[PARAM:op]
TYPE=Operator
DESCRIPTION=The comparison: = or <>.
OPTIONAL=No
[PARAM:P2]
TYPE=Variable
DESCRIPTION=The variable with the second text.
OPTIONAL=No
[PARAM:P3]
TYPE=String
DESCRIPTION=The flag 'i' ignores letter case.
OPTIONAL=Yes
[SAMPLE_SCRIPT]
VAR.$$AAA=yes
VAR.$$BBB=YES
IVS.$$AAA=$$BBB|i
  MBX.Same answer
EIF.
---EOC---
TYPE=COMMAND
NAME=IVC.
SYNTAX=IVC.P1(op)P2[|P3]
CATEGORY=Conditional
DESCRIPTION=Opens a conditional block when a text contains, or does not contain, another text; closed by EIF.
KEYWORDS=if,contains,string,text,search,condition
[PARAMETERS]
[PARAM:P1]
TYPE=Variable
DESCRIPTION=The variable with the text to search in.
OPTIONAL=No
[PARAM:op]
TYPE=Operator
DESCRIPTION='=' for contains, '<>' for does not contain.
OPTIONAL=No
[PARAM:P2]
TYPE=String
DESCRIPTION=The text to search for.
OPTIONAL=No
[PARAM:P3]
TYPE=String
DESCRIPTION=The flag 'i' ignores letter case.
OPTIONAL=Yes
[SAMPLE_SCRIPT]
VAR.$$TXT=Order 4711 shipped
IVC.$$TXT=shipped
  MBX.The order is on its way.
EIF.
---EOC---
TYPE=COMMAND
NAME=IVB.
SYNTAX=IVB.P1|P2|P3
CATEGORY=Conditional
DESCRIPTION=Opens a conditional block when a number lies in a range, both limits included; closed by EIF.
KEYWORDS=if,between,range,number,condition
[PARAMETERS]
[PARAM:P1]
TYPE=Variable
DESCRIPTION=The variable with the number to test.
OPTIONAL=No
[PARAM:P2]
TYPE=Number
DESCRIPTION=The lower limit.
OPTIONAL=No
[PARAM:P3]
TYPE=Number
DESCRIPTION=The upper limit.
OPTIONAL=No
[SAMPLE_SCRIPT]
VAR.$$AGE=42
IVB.$$AGE|18|65
  MBX.Working age
EIF.
---EOC---
TYPE=COMMAND
NAME=IFC.
SYNTAX=IFC.P1|P2|P3[|P4]
CATEGORY=Conditional
DESCRIPTION=Opens a conditional block when two texts are similar enough, by percentage or by error count; closed by EIF.
KEYWORDS=if,fuzzy,similar,compare,tolerance,condition
[PARAMETERS]
[PARAM:P1]
TYPE=Variable
DESCRIPTION=The variable with the first text.
OPTIONAL=No
[PARAM:P2]
TYPE=Variable
DESCRIPTION=The variable with the second text.
OPTIONAL=No
[PARAM:P3]
TYPE=Number
DESCRIPTION=The least similarity in percent or, with the flag 'm', the most differing characters.
OPTIONAL=No
[PARAM:P4]
TYPE=String
DESCRIPTION=The flag 'm' makes P3 an error count.
OPTIONAL=Yes
[BODY]
Without a flag, IFC. compares the texts and opens the block when their similarity reaches P3 percent.
With the flag 'm', P3 is the number of characters that may differ.
Useful for texts read from the screen, where single characters may be misread.
---EOC---
TYPE=COMMAND
NAME=IVN.
SYNTAX=IVN.P1
CATEGORY=Conditional
DESCRIPTION=Opens a conditional block when a text is numeric; prefix modes choose whole numbers or negation. Closed by EIF.
KEYWORDS=if,numeric,number,test,condition
[PARAMETERS]
[PARAM:P1]
TYPE=String
DESCRIPTION=The text to test, optionally preceded by a mode prefix such as 'i:' for whole numbers or '!' for not numeric.
OPTIONAL=No
[SAMPLE_SCRIPT]
VAR.$$INP=123
IVN.$$INP
  MBX.A number was entered.
EIF.
---EOC---
TYPE=COMMAND
NAME=IVP.
SYNTAX=IVP.P1=P2
CATEGORY=Conditional
DESCRIPTION=Opens a conditional block when a text matches a standard search pattern; closed by EIF.
KEYWORDS=if,pattern,match,wildcard,condition
[PARAMETERS]
[PARAM:P1]
TYPE=Variable
DESCRIPTION=The variable with the text to test.
OPTIONAL=No
[PARAM:P2]
TYPE=String
DESCRIPTION=The search pattern (see VRK_STANDARD_SEARCH_PATTERN).
OPTIONAL=No
[SAMPLE_SCRIPT]
VAR.$$FIL=invoice_2024.pdf
IVP.$$FIL={&WILDC:invoice_####.pdf}
  MBX.An invoice
EIF.
---EOC---
TYPE=COMMAND
NAME=IFI.
SYNTAX=IFI.P1
CATEGORY=Conditional
DESCRIPTION=Opens a conditional block when the path names an existing file; closed by EIF.
KEYWORDS=if,file,exists,path,condition
[PARAMETERS]
[PARAM:P1]
TYPE=String
DESCRIPTION=The path to test.
OPTIONAL=No
[SAMPLE_SCRIPT]
IFI.?desktop\notes.txt
  MBX.The notes exist.
EIF.
---EOC---
TYPE=COMMAND
NAME=IDI.
SYNTAX=IDI.P1
CATEGORY=Conditional
DESCRIPTION=Opens a conditional block when the path names an existing folder; closed by EIF.
KEYWORDS=if,folder,directory,exists,condition
[PARAMETERS]
[PARAM:P1]
TYPE=String
DESCRIPTION=The path to test.
OPTIONAL=No
[SAMPLE_SCRIPT]
IDI.?desktop\Reports\
  MBX.The folder exists.
EIF.
---EOC---
)KB";
}

std::string_view INT_KB_BuildFlowControlGroup() {
  return R"KB(TYPE=COMMAND
NAME=JMP.
SYNTAX=JMP.P1
CATEGORY=Flow Control
DESCRIPTION=Jumps to a label; GTO. is a synonym.
KEYWORDS=jump,goto,label,flow,branch
[PARAMETERS]
[PARAM:P1]
TYPE=Label
DESCRIPTION=The label to jump to.
OPTIONAL=No
[SAMPLE_SCRIPT]
JMP.:Finish
MBX.This line is skipped.
:Finish
---EOC---
TYPE=COMMAND
NAME=JIV.
SYNTAX=JIV.(P1)(op)(P2)|Label
CATEGORY=Flow Control
DESCRIPTION=Jumps to a label when a numeric comparison is true.
KEYWORDS=jump,if,compare,number,label
[PARAMETERS]
[PARAM:Condition]
TYPE=String
DESCRIPTION=The numeric comparison, for example $$CNT<10.
OPTIONAL=No
[PARAM:Label]
TYPE=Label
DESCRIPTION=The label to jump to.
OPTIONAL=No
[SAMPLE_SCRIPT]
VAR.$$CNT=0
:Again
CAL.$$CNT=$$CNT+1
JIV.$$CNT<5|:Again
---EOC---
TYPE=COMMAND
NAME=JIS.
SYNTAX=JIS.P1[(op)P2]|Label
CATEGORY=Flow Control
DESCRIPTION=Jumps to a label when a text comparison is true or, without a comparison, when the text is not empty.
KEYWORDS=jump,if,string,text,label,empty
[PARAMETERS]
[PARAM:Condition]
TYPE=String
DESCRIPTION=The text comparison, or a text alone.
OPTIONAL=No
[PARAM:Label]
TYPE=Label
DESCRIPTION=The label to jump to.
OPTIONAL=No
[SAMPLE_SCRIPT]
VAR.$$ANS=stop
JIS.$$ANS=stop|:Leave
MBX.Going on
:Leave
---EOC---
TYPE=COMMAND
NAME=FOR.
SYNTAX=FOR.P1|P2|P3[|P4]
CATEGORY=Flow Control
DESCRIPTION=A counted loop from a start value to an end value; closed by NEX.
KEYWORDS=for,loop,count,next,repeat
[PARAMETERS]
[PARAM:P1]
TYPE=Variable
DESCRIPTION=The loop counter.
OPTIONAL=No
[PARAM:P2]
TYPE=Number
DESCRIPTION=The start value.
OPTIONAL=No
[PARAM:P3]
TYPE=Number
DESCRIPTION=The end value.
OPTIONAL=No
[PARAM:P4]
TYPE=Number
DESCRIPTION=The step; 1 when it is missing.
OPTIONAL=Yes
[SAMPLE_SCRIPT]
FOR.$$IDX|1|3
  MBX.Round $$IDX
NEX.
---EOC---
TYPE=COMMAND
NAME=DOL.
SYNTAX=DOL.[Condition]
CATEGORY=Flow Control
DESCRIPTION=A loop that repeats while a condition holds, until a condition holds, or without end; closed by OOP.
KEYWORDS=do,loop,while,until,repeat,endless
[BODY]
DOL.condition repeats the lines up to OOP. while the condition is true.
DOL. without a condition, closed by OOP.condition, repeats until the condition is true.
DOL. and OOP. without conditions loop without end; leave the loop with BRK.
[SAMPLE_SCRIPT]
VAR.$$CNT=0
DOL.$$CNT<3
  CAL.$$CNT=$$CNT+1
OOP.
---EOC---
TYPE=COMMAND
NAME=BRK.
SYNTAX=BRK.
CATEGORY=Flow Control
DESCRIPTION=Leaves the current loop at once and goes on after its end.
KEYWORDS=break,exit,loop,leave
---EOC---
TYPE=COMMAND
NAME=CON.
SYNTAX=CON.
CATEGORY=Flow Control
DESCRIPTION=Skips the rest of the current loop pass and starts the next iteration.
KEYWORDS=continue,next,iteration,loop
---EOC---
TYPE=COMMAND
NAME=PAU.
SYNTAX=PAU.P1[|P2]
CATEGORY=Flow Control
DESCRIPTION=Pauses the script for a number of seconds, or of milliseconds with 'ms'.
KEYWORDS=pause,wait,sleep,delay,seconds
[PARAMETERS]
[PARAM:P1]
TYPE=Number
DESCRIPTION=The length of the pause.
OPTIONAL=No
[PARAM:P2]
TYPE=String
DESCRIPTION=The unit 'ms' for milliseconds; seconds when it is missing.
OPTIONAL=Yes
[SAMPLE_SCRIPT]
PAU.2
PAU.250|ms
---EOC---
TYPE=COMMAND
NAME=ENR.
SYNTAX=ENR.
CATEGORY=Flow Control
DESCRIPTION=Ends the script; when another script called it with JNF., that script goes on.
KEYWORDS=end,return,script,stop
---EOC---
TYPE=COMMAND
NAME=END.
SYNTAX=END.
CATEGORY=Flow Control
DESCRIPTION=Ends the script and the robot process.
KEYWORDS=end,stop,exit,terminate,robot
---EOC---
)KB";
}

std::string_view INT_KB_BuildExecutionGroup() {
  return R"KB(TYPE=COMMAND
NAME=EXE.
SYNTAX=EXE.P1[|P2]
CATEGORY=Execution
DESCRIPTION=Starts a program without waiting for it and gives its process id.
KEYWORDS=execute,run,start,program,process
[PARAMETERS]
[PARAM:P1]
TYPE=String
DESCRIPTION=The path of the program.
OPTIONAL=No
[PARAM:P2]
TYPE=String
DESCRIPTION=The command-line arguments.
OPTIONAL=Yes
[SAMPLE_SCRIPT]
EXE.notepad.exe|?desktop\notes.txt
' $$000 holds the process id
---EOC---
TYPE=COMMAND
NAME=EXB.
SYNTAX=EXB.P1[|P2]
CATEGORY=Execution
DESCRIPTION=Starts a program and waits for its end; its exit code is put on the stack.
KEYWORDS=execute,run,wait,blocking,exit code
[PARAMETERS]
[PARAM:P1]
TYPE=String
DESCRIPTION=The path of the program with its arguments.
OPTIONAL=No
[PARAM:P2]
TYPE=Number
DESCRIPTION=The longest wait in seconds.
OPTIONAL=Yes
[SAMPLE_SCRIPT]
EXB.backup.exe /all|600
POV.$$EXI
---EOC---
TYPE=COMMAND
NAME=EXX.
SYNTAX=EXX.P1[|P2]
CATEGORY=Execution
DESCRIPTION=Starts a program, opens a document or follows a link without waiting.
KEYWORDS=execute,open,document,link,start
[PARAMETERS]
[PARAM:P1]
TYPE=String
DESCRIPTION=The program, document or link.
OPTIONAL=No
[PARAM:P2]
TYPE=Number
DESCRIPTION=The window state to start with, for example 1 normal, 2 minimised, 3 maximised.
OPTIONAL=Yes
---EOC---
TYPE=COMMAND
NAME=EXO.
SYNTAX=EXO.P1[|P2][|P3][|P4][|P5]
CATEGORY=Execution
DESCRIPTION=Runs a shell verb such as open, print or edit on a file.
KEYWORDS=shell,verb,open,print,edit,file
[PARAMETERS]
[PARAM:P1]
TYPE=String
DESCRIPTION=The path of the file.
OPTIONAL=No
[PARAM:P4]
TYPE=String
DESCRIPTION=The verb: open, print, edit or another verb the file type offers.
OPTIONAL=Yes
[SAMPLE_SCRIPT]
EXO.?desktop\report.pdf|||print
---EOC---
TYPE=COMMAND
NAME=EXF.
SYNTAX=EXF.P1[|P2][|P3][|P4]
CATEGORY=Execution
DESCRIPTION=Opens a file, folder or link as a click in the file manager would, without process id or error codes.
KEYWORDS=open,file,folder,link,explorer
[PARAMETERS]
[PARAM:P1]
TYPE=String
DESCRIPTION=The file, folder or link to open.
OPTIONAL=No
[SAMPLE_SCRIPT]
EXF.?desktop\Reports\
---EOC---
)KB";
}

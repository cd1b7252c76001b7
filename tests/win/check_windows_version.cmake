# Reads `objdump -p` of each Windows image on Linux (cmake -P, run by ctest): the Windows
# version its PE header states (operating system and subsystem, both) is VERSION, and it
# is exactly the newest that the image's imports need, by the table below. An import newer
# than the stated version would fail the load on an older system with a missing-entry
# message; a stated version newer than any import turns older systems away for nothing.
# Arguments: -DOBJDUMP=... -DIMAGES=<file;file...> -DVERSION=<major.minor>
cmake_policy(VERSION 3.20)
foreach(var OBJDUMP IMAGES VERSION)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "${var} not given")
  endif()
endforeach()

# The imports this library or its runtime may use that Windows 2000 (5.0) lacks, by the
# version that brought them: XP 5.1, Server 2003 5.2, Vista 6.0, 7 6.1, 8 6.2, 10 10.0.
set(since_5.1 GetModuleHandleExA GetModuleHandleExW AddVectoredExceptionHandler
  RemoveVectoredExceptionHandler getaddrinfo freeaddrinfo getnameinfo GetNativeSystemInfo
  IsWow64Process AttachConsole GetSystemTimes InitializeSListHead)
set(since_5.2 FlsAlloc FlsFree FlsGetValue FlsSetValue SetThreadStackGuarantee)
set(since_6.0 CancelIoEx CancelSynchronousIo GetTickCount64 TrySubmitThreadpoolCallback
  FreeLibraryWhenCallbackReturns CreateThreadpoolWork SubmitThreadpoolWork
  CloseThreadpoolWork WaitForThreadpoolWorkCallbacks InitializeConditionVariable
  SleepConditionVariableCS SleepConditionVariableSRW WakeConditionVariable
  WakeAllConditionVariable InitializeSRWLock AcquireSRWLockExclusive AcquireSRWLockShared
  ReleaseSRWLockExclusive ReleaseSRWLockShared InitOnceExecuteOnce InitOnceBeginInitialize
  InitOnceComplete CreateEventExA CreateEventExW GetQueuedCompletionStatusEx
  GetFinalPathNameByHandleA GetFinalPathNameByHandleW GetFileInformationByHandleEx
  SetFileInformationByHandle QueryFullProcessImageNameA QueryFullProcessImageNameW
  CreateSymbolicLinkA CreateSymbolicLinkW GetConsoleScreenBufferInfoEx inet_ntop inet_pton
  WSAPoll)
set(since_6.1 TryAcquireSRWLockExclusive TryAcquireSRWLockShared GetActiveProcessorCount
  GetThreadGroupAffinity SetThreadGroupAffinity)
set(since_6.2 GetSystemTimePreciseAsFileTime WaitOnAddress WakeByAddressSingle
  WakeByAddressAll CreateFile2 GetCurrentThreadStackLimits)
set(since_10.0 SetThreadDescription GetThreadDescription)
set(versions 5.1 5.2 6.0 6.1 6.2 10.0)

set(failures "")
foreach(image ${IMAGES})
  get_filename_component(name ${image} NAME)
  execute_process(COMMAND ${OBJDUMP} -p ${image} OUTPUT_VARIABLE text RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "objdump -p ${image} failed")
  endif()

  # What the header states.
  foreach(field OSystem Subsystem)
    string(REGEX MATCH "Major${field}Version[ \t]+([0-9]+)" found "${text}")
    set(major ${CMAKE_MATCH_1})
    string(REGEX MATCH "Minor${field}Version[ \t]+([0-9]+)" found "${text}")
    set(minor ${CMAKE_MATCH_1})
    set(stated_${field} ${major}.${minor})
    if(NOT "${major}.${minor}" VERSION_EQUAL VERSION)
      list(APPEND failures "${name}: its ${field} version is ${major}.${minor}, not ${VERSION}")
    endif()
  endforeach()

  # The newest version its imports need, and which import needs it.
  string(REGEX MATCHALL "\n\t[0-9a-f]+\t +[0-9]+ +[A-Za-z_][A-Za-z0-9_]*" entries "${text}")
  set(imports "")
  foreach(entry ${entries})
    string(REGEX REPLACE ".* ([A-Za-z_][A-Za-z0-9_]*)$" "\\1" function "${entry}")
    list(APPEND imports ${function})
  endforeach()
  list(LENGTH imports count)
  if(count EQUAL 0)
    list(APPEND failures "${name}: no imports read from objdump -p")
  endif()
  set(needed 5.0)
  set(because "nothing newer than Windows 2000")
  foreach(version ${versions})
    foreach(function ${since_${version}})
      if(function IN_LIST imports)
        set(needed ${version})
        set(because ${function})
      endif()
    endforeach()
  endforeach()
  if(NOT needed VERSION_EQUAL VERSION)
    list(APPEND failures
      "${name}: its imports need Windows ${needed} (${because}), its header states ${VERSION}")
  endif()
  message(STATUS "${name}: states Windows ${stated_OSystem}; its imports need ${needed} (${because})")
endforeach()

if(failures)
  string(REPLACE ";" "\n  " failures "${failures}")
  message(FATAL_ERROR "Windows version check failed:\n  ${failures}")
endif()

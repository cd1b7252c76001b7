// The call itself is written in assembly, so that nothing the compiler knows about the
// callee (its prototype, its stack size) takes part: the slots are pushed one by one, and
// the stack pointer is compared before and after.
#include "stack_slots.h"

static_assert(sizeof(void*) == 4, "the Windows stage is 32-bit");

extern "C" uint32_t QuendaCallSlots(const void* function, const uint32_t* slots, uint32_t count,
                                    int32_t* stackLeft);

// cdecl: QuendaCallSlots(function, slots, count, stackLeft). esi, edi and ebx are the
// callee-saved registers of the Windows x86 convention, so edi still holds the stack
// pointer from before the pushes when the export returns.
asm(R"(
    .text
    .globl _QuendaCallSlots
_QuendaCallSlots:
    pushl %ebp
    movl %esp, %ebp
    pushl %esi
    pushl %edi
    pushl %ebx
    movl 12(%ebp), %esi
    movl 16(%ebp), %ecx
    movl %esp, %edi
1:  testl %ecx, %ecx
    jz 2f
    decl %ecx
    pushl (%esi,%ecx,4)
    jmp 1b
2:  call *8(%ebp)
    movl %edi, %ecx
    subl %esp, %ecx
    movl 20(%ebp), %edx
    movl %ecx, (%edx)
    movl %edi, %esp
    popl %ebx
    popl %edi
    popl %esi
    popl %ebp
    ret
)");

TSlotCall CallSlots(const void* function, const std::vector<uint32_t>& slots) {
    TSlotCall call{0, 0};
    call.Result = QuendaCallSlots(function, slots.data(), static_cast<uint32_t>(slots.size()),
                                  &call.StackLeft);
    return call;
}

#include "call_words.h"

#if defined(__i386__)
// ebx keeps the stack pointer of before the pushes: every callee preserves it,
// whatever number of words it removes, so the caller's stack is put back and
// the difference is reported instead of corrupting this frame.
__asm__(
    ".text\n"
    ".globl _klix_call_words\n"
    "_klix_call_words:\n"
    "    pushl %ebp\n"
    "    movl  %esp, %ebp\n"
    "    pushl %ebx\n"
    "    pushl %esi\n"
    "    pushl %edi\n"
    "    movl  12(%ebp), %esi\n"  // words
    "    movl  16(%ebp), %ecx\n"  // count
    "    movl  %esp, %ebx\n"
    "1:  testl %ecx, %ecx\n"
    "    jz    2f\n"
    "    decl  %ecx\n"
    "    pushl (%esi,%ecx,4)\n"
    "    jmp   1b\n"
    "2:  call  *8(%ebp)\n"
    "    movl  %esp, %eax\n"
    "    subl  %ebx, %eax\n"
    "    movl  %ebx, %esp\n"
    "    popl  %edi\n"
    "    popl  %esi\n"
    "    popl  %ebx\n"
    "    popl  %ebp\n"
    "    ret\n");
#endif

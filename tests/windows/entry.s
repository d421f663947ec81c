# The smallest entry point that links: the executable exists only to carry the resources.
  .text
  .globl start
start:
  xor %eax, %eax
  ret

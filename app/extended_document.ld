/* The extended document's own section, after everything else the program
   loads. A section with file bytes that follows .bss cannot share .bss's
   segment, so the linker gives it a loadable segment of its own: the room in
   the program headers that doxpack needs, since it cannot add a header to a
   linked program. Being last in memory, the segment can grow to any size
   without reaching another one, and it starts on a page of its own. */
SECTIONS
{
  .doxview_extended ALIGN(CONSTANT(MAXPAGESIZE)) :
  {
    KEEP(*(.doxview_extended))
  }
}
INSERT AFTER .bss;

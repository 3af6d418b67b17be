/* The code and tables of the text intake, which only a text file given to
   the reader needs, kept apart from the code every run goes through, each
   in one run of pages. The kernel maps the pages of a program's file that
   are already read in by blocks of 64 KiB around each page the program
   touches, so that code scattered among the rest brings whole blocks with
   it into every run's memory; kept together, it is mapped only when a text
   file is read. */
SECTIONS
{
  .text.intake :
  {
    *libdoxview_text.a:*(.text .text.*)
    *libutf8proc.a:*(.text .text.*)
  }
}
INSERT BEFORE .text;
SECTIONS
{
  .rodata.intake :
  {
    *libdoxview_text.a:*(.rodata .rodata.*)
    *libutf8proc.a:*(.rodata .rodata.*)
  }
}
INSERT BEFORE .rodata;

// glibc lists here the functions a 32-bit build lacks; the syntax check calls none.

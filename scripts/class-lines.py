#!/usr/bin/env python3
"""The size of the classes under a source folder, in lines: the class's
declaration (from "class Name" to its closing brace) plus its out-of-line
member definitions (from the line that names Name:: to the body's closing
brace). Comments and strings are blanked first, so that braces in them do
not count; comment lines above a definition are not counted.

Usage: class-lines.py <folder> [Name...]
  with names: the figures of those classes;
  without: every class of at least $MIN lines (default 1000), largest first.
"""
import re, sys, os, collections
root = sys.argv[1]
def strip(text):
    out=[];i=0;n=len(text)
    while i<n:
        c=text[i]
        if text.startswith('//',i):
            j=text.find('\n',i); j=n if j<0 else j; out.append(' '*(j-i)); i=j
        elif text.startswith('/*',i):
            j=text.find('*/',i+2); j=n if j<0 else j+2
            out.append(re.sub(r'[^\n]',' ',text[i:j])); i=j
        elif text.startswith('R"',i):
            m=re.match(r'R"([^(]*)\(',text[i:]); 
            end=text.find(')'+m.group(1)+'"',i); end=n if end<0 else end+len(m.group(1))+2
            out.append(re.sub(r'[^\n]',' ',text[i:end])); i=end
        elif c in '"\'':
            if c=="'" and i>0 and (text[i-1].isalnum()) : out.append(c); i+=1; continue
            j=i+1
            while j<n and text[j]!=c:
                if text[j]=='\\': j+=1
                if text[j]=='\n': break
                j+=1
            out.append(c+' '*(j-i-1)+c); i=j+1
        else: out.append(c); i+=1
    return ''.join(out)
decl=collections.Counter(); defs=collections.Counter()
for dp,dn,fn in os.walk(root):
    for f in fn:
        if not f.endswith(('.h','.cpp','.hpp')): continue
        p=os.path.join(dp,f); t=strip(open(p,errors='replace').read())
        line_of=lambda pos: t.count('\n',0,pos)
        # blocks at namespace scope
        # Top-level items; namespace braces are transparent.
        n=len(t); pos=0; kinds=[]; itemstart=0
        while pos<n:
            c=t[pos]
            if c=='{':
                head=t[itemstart:pos]
                if not kinds or all(k=='ns' for k in kinds):
                    if re.search(r'\b(namespace)\b[^;{}]*$',head) or re.search(r'extern\s+"\s*"\s*$',head):
                        kinds.append('ns'); pos+=1; itemstart=pos; continue
                    # top-level item with body: find matching brace
                    d=0;q=pos
                    while q<n:
                        if t[q]=='{': d+=1
                        elif t[q]=='}':
                            d-=1
                            if d==0: break
                        q+=1
                    hs=head.strip()
                    fs=itemstart+len(head)-len(head.lstrip())
                    lines=line_of(q)-line_of(fs)+1
                    m=re.match(r'(?:template\s*<[^{}]*?>\s*)?(?:class|struct)\s+(?:\w+_EXPORT\s+|alignas\([^)]*\)\s+)?(\w+)\s*(?:final\s*)?(?::[^{}]*)?$',hs)
                    if m and '(' not in hs:
                        decl[m.group(1)]+=lines
                    else:
                        mm=re.search(r'\b(\w+)(?:<[^<>]*>)?::(~?\w+|operator\s*\S+)\s*\(',hs)
                        if mm:
                            ql=line_of(fs+mm.start())
                            defs[mm.group(1)]+=line_of(q)-ql+1
                    pos=q+1
                    # skip trailing ; 
                    itemstart=pos; continue
                else:
                    kinds.append('x')
            elif c=='}':
                if kinds: kinds.pop()
                itemstart=pos+1
            elif c==';' and (not kinds or all(k=='ns' for k in kinds)):
                itemstart=pos+1
            pos+=1
tot={k:decl[k]+defs[k] for k in set(decl)|set(defs)}
names=sys.argv[2:]
if names:
    for k in names: print(k,tot.get(k,0),'decl',decl[k],'defs',defs[k])
else:
    for k,v in sorted(tot.items(),key=lambda x:-x[1]):
        if v>=int(os.environ.get('MIN','1000')): print(v,k,'decl',decl[k],'defs',defs[k])

// The program icon: the knight's portrait in a square gold frame.
import { defs } from './parts.mjs';
import { inlineStyles, knight } from './scene.mjs';

export function portraitSvg() {
  return `<svg xmlns="http://www.w3.org/2000/svg" width="100%" height="100%" viewBox="0 0 256 256">
    ${defs()}
    <defs>
      <radialGradient id="portraitBg" cx="0.45" cy="0.4" r="0.75">
        <stop offset="0" stop-color="#d0582a"/><stop offset="0.55" stop-color="#7a1e14"/><stop offset="1" stop-color="#2a0a06"/>
      </radialGradient>
      <clipPath id="inside"><rect x="22" y="22" width="212" height="212"/></clipPath>
    </defs>
    <rect x="0" y="0" width="256" height="256" style="fill:#1c1008"/>
    <rect x="6" y="6" width="244" height="244" style="fill:url(#gold)"/>
    <rect x="22" y="22" width="212" height="212" style="fill:url(#portraitBg);stroke:#1c1008;stroke-width:6"/>
    <g clip-path="url(#inside)">
      <g class="c" transform="translate(118 555) scale(1.25)">${inlineStyles(knight())}</g>
    </g>
    <rect x="22" y="22" width="212" height="212" style="fill:none;stroke:#1c1008;stroke-width:6"/>
    <path d="M 10 10 L 246 10" style="stroke:#fff6c8;stroke-width:4;opacity:.7"/>
  </svg>`;
}
